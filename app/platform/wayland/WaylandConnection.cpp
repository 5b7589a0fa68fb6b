/*
 * Connects to the compositor, binds the globals the backends use and runs the listeners for its
 * events. open() makes the round trips that take the registry's announcements through onGlobal to
 * bindGlobal and then bring the seat's capabilities. After that, events arrive by readEvents from
 * the Qt loop, by dispatchArrived for callers that poll, or by a blocking roundtrip. Requests wait
 * in a buffer until one of these, or flush(), sends them; the loop flushes before it sleeps.
 */
#include "app/platform/wayland/WaylandConnection.h"

#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <poll.h>

#include <algorithm>
#include <cstring>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace vellumor::platform {
WaylandConnection* WaylandConnection::shared() {
    // Opened once: a failure is remembered as null and not tried again.
    static const std::unique_ptr<WaylandConnection> connection = open();
    // The first call may come before the event loop exists; it is watched from the first
    // call after that, for the program's life.
    if (connection && !connection->notifier_ && QCoreApplication::instance()) connection->watchFromEventLoop();
    return connection.get();
}

void WaylandConnection::watchFromEventLoop() {
    notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &WaylandConnection::readEvents);
    // Without this, a request queued by an event handler could sit in the buffer while the loop
    // sleeps waiting for its answer.
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &WaylandConnection::flush);
}

std::unique_ptr<WaylandConnection> WaylandConnection::open(const std::string& name) {
    wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
    if (!display) return nullptr;
    // On failure below, the unique_ptr's destructor releases whatever was bound and disconnects.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The first round trip announces the globals, the second answers their binding.
    if (!connection->roundtrip() || !connection->roundtrip()) return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
    // Static because libwayland keeps the table's address, not a copy.
    static constexpr wl_registry_listener listener{&onGlobal, &onGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
}

WaylandConnection::~WaylandConnection() {
    // Deleted by hand although it is a child: QObject would delete it only after the disconnect
    // below had closed the socket it watches.
    delete notifier_;
    if (virtualKeyboard_) zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboard_);
    if (dataControl_) zwlr_data_control_manager_v1_destroy(dataControl_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    wl_display_disconnect(display_);
}

void WaylandConnection::onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                 std::uint32_t version) {
    static_cast<WaylandConnection*>(data)->bindGlobal(name, interface, version);
}

void WaylandConnection::onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

void WaylandConnection::bindGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
    auto bind = [&](const wl_interface* wanted, std::uint32_t newest) {
        // Binding above the offered version is a protocol error, and above ours could bring events
        // the listener has no entry for. A seat offered at 9 is bound at 5, one offered at 3 at 3.
        return wl_registry_bind(registry_, name, wanted, std::min(version, newest));
    };
    // The first seat is the user's; a second one (rare) is left alone.
    if (!seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
        static constexpr wl_seat_listener listener{&onSeatCapabilities, &onSeatName};
        seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(seat_, &listener, this);
    }
    else if (!dataControl_ && std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        dataControl_ = static_cast<zwlr_data_control_manager_v1*>(bind(&zwlr_data_control_manager_v1_interface, 2));
    else if (!virtualKeyboard_ && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        virtualKeyboard_ =
            static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0)
        offersForeignToplevels_ = true;
}

void WaylandConnection::onSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    // Each event replaces the whole mask, so a keyboard plugged in or removed later shows in
    // seatHasKeyboard().
    static_cast<WaylandConnection*>(data)->seatCapabilities_ = capabilities;
}

void WaylandConnection::onSeatName(void*, wl_seat*, const char*) {}

bool WaylandConnection::seatHasKeyboard() const { return seatCapabilities_ & WL_SEAT_CAPABILITY_KEYBOARD; }

void WaylandConnection::flush() {
    if (display_) wl_display_flush(display_);
}

// The call returns the number of events dispatched, so 0 is a success and only a negative result a
// failure.
bool WaylandConnection::roundtrip() { return wl_display_roundtrip(display_) >= 0; }

// Wayland errors are fatal: once set, this stays true for the connection's life.
bool WaylandConnection::isBroken() const { return wl_display_get_error(display_) != 0; }

void WaylandConnection::dispatchArrived() {
    flush();
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    // A timeout of 0 only looks. The read prepared above must be ended by either a read or a
    // cancel, or other readers of this display would wait for it.
    pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
    if (::poll(&socket, 1, 0) > 0 && (socket.revents & POLLIN)) {
        wl_display_read_events(display_);
    } else {
        wl_display_cancel_read(display_);
    }
    // Reading only queues the events; this runs their listeners.
    wl_display_dispatch_pending(display_);
}

void WaylandConnection::readEvents() {
    // Queued events are handled before reading, as libwayland requires.
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    // A failed read also ends the prepared one, so no cancel is needed.
    if (wl_display_read_events(display_) < 0) {
        // The compositor has gone; stop watching a socket that would fire forever.
        if (notifier_) notifier_->setEnabled(false);
        return;
    }
    wl_display_dispatch_pending(display_);
}

}  // namespace vellumor::platform
