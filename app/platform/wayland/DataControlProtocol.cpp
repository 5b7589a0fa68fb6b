/*
 * Fills one table of functions for each of the two data-control protocols, so that a caller can
 * pick a table once and then handle plain wl_proxy pointers only. Each entry is a lambda without
 * captures, which converts to a plain function pointer; it casts the proxies to the protocol's own
 * types, calls the generated function and casts any new object back. Events take the other way:
 * the listen overloads give libwayland a listener struct whose layout has to match the generated
 * one.
 */
#include "app/platform/wayland/DataControlProtocol.h"

#include <wayland-client.h>

#include "ext-data-control-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace vellumor::platform {
namespace {

using Table = DataControlProtocol;

// Both protocols' listener tables are these, event for event.
static_assert(sizeof(Table::DeviceListener) == sizeof(zwlr_data_control_device_v1_listener));
static_assert(sizeof(Table::DeviceListener) == sizeof(ext_data_control_device_v1_listener));
// Every member is one function pointer, so equal sizes mean equal numbers of events: four for a
// device, two for a source, one for an offer. Order and argument types are not compared here, and
// have to be kept in step with the protocols by hand.
static_assert(sizeof(Table::SourceListener) == sizeof(zwlr_data_control_source_v1_listener));
static_assert(sizeof(Table::SourceListener) == sizeof(ext_data_control_source_v1_listener));
static_assert(sizeof(Table::OfferListener) == sizeof(zwlr_data_control_offer_v1_listener));
static_assert(sizeof(Table::OfferListener) == sizeof(ext_data_control_offer_v1_listener));

// The generated types are opaque names for what libwayland handles as a wl_proxy, so only the
// pointer's type changes. Nothing checks the kind of object at run time: a source passed as a
// device would compile.
template <class T>
T* as(wl_proxy* proxy) {
    return reinterpret_cast<T*>(proxy);
}
// Taking void* lets one function accept the pointer types of both protocols.
wl_proxy* proxy(void* object) { return static_cast<wl_proxy*>(object); }

}  // namespace

// One table per protocol, from the functions wayland-scanner made for it: the names differ
// only in their prefix.
#define VELLUMOR_DATA_CONTROL(prefix, version, primarySince)                                              \
    DataControlProtocol {                                                                                 \
        &prefix##_manager_v1_interface, version, primarySince,                                            \
            [](wl_proxy* m, wl_seat* seat) {                                                              \
                return proxy(prefix##_manager_v1_get_data_device(as<prefix##_manager_v1>(m), seat));      \
            },                                                                                            \
            [](wl_proxy* m) { return proxy(prefix##_manager_v1_create_data_source(as<prefix##_manager_v1>(m))); }, \
            [](wl_proxy* m) { prefix##_manager_v1_destroy(as<prefix##_manager_v1>(m)); },                 \
            [](wl_proxy* d, wl_proxy* s) {                                                                \
                prefix##_device_v1_set_selection(as<prefix##_device_v1>(d), as<prefix##_source_v1>(s));   \
            },                                                                                            \
            [](wl_proxy* d, wl_proxy* s) {                                                                \
                prefix##_device_v1_set_primary_selection(as<prefix##_device_v1>(d), as<prefix##_source_v1>(s)); \
            },                                                                                            \
            [](wl_proxy* d) { prefix##_device_v1_destroy(as<prefix##_device_v1>(d)); },                   \
            [](wl_proxy* s, const char* mimeType) { prefix##_source_v1_offer(as<prefix##_source_v1>(s), mimeType); }, \
            [](wl_proxy* s) { prefix##_source_v1_destroy(as<prefix##_source_v1>(s)); },                   \
            [](wl_proxy* o, const char* mimeType, int fd) {                                               \
                prefix##_offer_v1_receive(as<prefix##_offer_v1>(o), mimeType, fd);                        \
            },                                                                                            \
            [](wl_proxy* o) { prefix##_offer_v1_destroy(as<prefix##_offer_v1>(o)); },                     \
    }

// A device from a manager bound below the third value has no primary-selection request, so the
// bound version must be compared with it before setPrimarySelection is called.
const DataControlProtocol wlrDataControl =
    VELLUMOR_DATA_CONTROL(zwlr_data_control, 2, ZWLR_DATA_CONTROL_DEVICE_V1_PRIMARY_SELECTION_SINCE_VERSION);
// Here the primary selection is part of version 1, so any bound version has it.
const DataControlProtocol extDataControl = VELLUMOR_DATA_CONTROL(ext_data_control, 1, 1);

#undef VELLUMOR_DATA_CONTROL

// The event tables are handed to libwayland as they are: it calls them by position.
void DataControlProtocol::listen(wl_proxy* device, const DeviceListener& listener, void* data) {
    // libwayland keeps the pointer to the listener and does not copy the table, so both it and
    // data must outlive the proxy. The const_cast only meets the C signature; the table is not
    // written to.
    wl_proxy_add_listener(device, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(&listener)), data);
}
void DataControlProtocol::listen(wl_proxy* source, const SourceListener& listener, void* data) {
    // The descriptor that arrives with send belongs to the handler, which has to close it; the
    // reader sees the end of the data only then.
    wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener*>(&listener)), data);
}
void DataControlProtocol::listen(wl_proxy* offer, const OfferListener& listener, void* data) {
    // An offer's MIME types follow directly after the dataOffer event that introduces it, so this
    // has to be called inside that handler: events for a proxy without a listener are dropped.
    wl_proxy_add_listener(offer, reinterpret_cast<void (**)(void)>(const_cast<OfferListener*>(&listener)), data);
}

}  // namespace vellumor::platform
