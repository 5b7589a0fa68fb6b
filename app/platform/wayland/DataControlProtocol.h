// The two data-control protocols: wlroots' own (zwlr_data_control_manager_v1) and its
// standard successor (ext_data_control_manager_v1), which newer compositors offer and
// some offer alone. They have the same requests and events, in the same order, with the
// same arguments, so one pasteboard speaks either through this table: its objects are
// plain proxies, and the listener tables below have the layout of both protocols' own.
#pragma once

#include <cstdint>

struct wl_interface;
struct wl_proxy;
struct wl_seat;

namespace vellumor::platform {

struct DataControlProtocol {
    const wl_interface* manager;
    std::uint32_t newestVersion;  // the manager's version we speak
    // The device's primary-selection request and event exist from this version.
    std::uint32_t primarySelectionSince;

    wl_proxy* (*getDataDevice)(wl_proxy* manager, wl_seat* seat);
    wl_proxy* (*createDataSource)(wl_proxy* manager);
    void (*destroyManager)(wl_proxy* manager);
    void (*setSelection)(wl_proxy* device, wl_proxy* source);
    void (*setPrimarySelection)(wl_proxy* device, wl_proxy* source);
    void (*destroyDevice)(wl_proxy* device);
    void (*offer)(wl_proxy* source, const char* mimeType);
    void (*destroySource)(wl_proxy* source);
    void (*receive)(wl_proxy* offer, const char* mimeType, int fd);
    void (*destroyOffer)(wl_proxy* offer);

    // The events, in the protocols' order.
    struct DeviceListener {
        void (*dataOffer)(void* data, wl_proxy* device, wl_proxy* offer);
        void (*selection)(void* data, wl_proxy* device, wl_proxy* offer);
        void (*finished)(void* data, wl_proxy* device);
        void (*primarySelection)(void* data, wl_proxy* device, wl_proxy* offer);
    };
    struct SourceListener {
        void (*send)(void* data, wl_proxy* source, const char* mimeType, std::int32_t fd);
        void (*cancelled)(void* data, wl_proxy* source);
    };
    struct OfferListener {
        void (*offer)(void* data, wl_proxy* offer, const char* mimeType);
    };
    static void listen(wl_proxy* device, const DeviceListener& listener, void* data);
    static void listen(wl_proxy* source, const SourceListener& listener, void* data);
    static void listen(wl_proxy* offer, const OfferListener& listener, void* data);
};

extern const DataControlProtocol wlrDataControl;
extern const DataControlProtocol extDataControl;

}  // namespace vellumor::platform
