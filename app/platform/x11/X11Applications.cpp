/*
 * Finds the front window or a running application, and asks the window manager to bring one
 * forward, over the connection Qt already has open. Each call asks the X server anew, so no window
 * list is kept between calls. Without that connection the public methods answer with nothing or
 * false.
 */
#include "app/platform/x11/X11Applications.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <memory>

namespace vellumor::platform {

// Needs the QGuiApplication to exist already; on a platform other than X11 the interface is null
// and the connection stays unset.
X11Applications::X11Applications() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    connection_ = x11->connection();
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    atoms_ = X11Windows::Atoms::intern(connection_);
}

RunningApplication X11Applications::describe(std::uint32_t window) {
    return X11Windows::application(X11Windows::read(connection_, window, atoms_), entries_);
}

std::optional<RunningApplication> X11Applications::frontmost() {
    if (!connection_) return std::nullopt;
    auto active = X11Windows::activeWindow(connection_, root_, atoms_);
    if (!active) return std::nullopt;
    return describe(*active);
}

// The first managed window whose application matches wins; windows without an application ID are
// passed over.
std::optional<RunningApplication> X11Applications::running(const std::string& bundleID) {
    if (!connection_) return std::nullopt;
    for (std::uint32_t window : X11Windows::managedWindows(connection_, root_, atoms_)) {
        RunningApplication application = describe(window);
        if (application.bundleID && sameApplicationID(*application.bundleID, bundleID)) return application;
    }
    return std::nullopt;
}

// True means that the request was sent, not that the window has come to the front.
bool X11Applications::activate(const RunningApplication& application) {
    if (!connection_ || application.windowToken == 0) return false;
    const auto window = static_cast<xcb_window_t>(application.windowToken);
    std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> exists(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr),
        &std::free);
    // The window may have closed since it was described; the server then answers with an error and
    // there is no reply.
    if (!exists) return false;
    // Source 2 marks the request as the user's own (a pager's), which window managers
    // honour without focus-stealing prevention.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atoms_.activeWindow;
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // The message names the target window but goes to the root, where the window manager listens
    // with these masks.
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    return true;
}

}  // namespace vellumor::platform
