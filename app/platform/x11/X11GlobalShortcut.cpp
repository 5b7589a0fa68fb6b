#include "app/platform/x11/X11GlobalShortcut.h"

#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <array>
#include <cstdlib>

#include "app/platform/KeyPositions.h"
#include "app/platform/x11/ModifierMasks.h"

namespace vellumor::platform {

X11GlobalShortcut::X11GlobalShortcut() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    connection_ = x11->connection();
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    QCoreApplication::instance()->installNativeEventFilter(this);
}

X11GlobalShortcut::~X11GlobalShortcut() {
    // Once the application object is gone, so is its X connection, and with it the grab.
    if (!connection_ || !QCoreApplication::instance()) return;
    unregister();
    QCoreApplication::instance()->removeNativeEventFilter(this);
}

void X11GlobalShortcut::setOnPress(std::function<void()> onPress) { onPress_ = std::move(onPress); }

void X11GlobalShortcut::ungrab(const Grab& grab) {
    // Ungrabbing only ever releases this client's own grabs, so every variant may be named.
    for (std::uint16_t locks : {0, 1, 2, 3}) {
        std::uint16_t extra = 0;
        if (locks & 1) extra |= XCB_MOD_MASK_LOCK;
        if (locks & 2) extra |= static_cast<std::uint16_t>(ignoredMasks_ & ~XCB_MOD_MASK_LOCK);
        xcb_ungrab_key(connection_, grab.keycode, root_, grab.modifiers | extra);
    }
    xcb_flush(connection_);
}

bool X11GlobalShortcut::registerHotkey(const Hotkey& hotkey) {
    unregister();
    if (!connection_) return false;
    auto evdev = KeyPositions::evdevCode(hotkey.keyCode);
    if (!evdev) return false;

    const ModifierMasks masks = ModifierMasks::read(connection_);
    std::uint16_t modifiers = 0;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::control)) modifiers |= XCB_MOD_MASK_CONTROL;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::option)) modifiers |= masks.alt;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::shift)) modifiers |= XCB_MOD_MASK_SHIFT;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::command)) modifiers |= masks.super;
    ignoredMasks_ = static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | masks.numLock);

    const Grab grab{static_cast<std::uint8_t>(*evdev + KeyPositions::x11KeycodeOffset), modifiers};
    // The shortcut must work whether Caps Lock and Num Lock are on or off: one grab each.
    const std::array<std::uint16_t, 4> variants{
        0, XCB_MOD_MASK_LOCK, masks.numLock,
        static_cast<std::uint16_t>(XCB_MOD_MASK_LOCK | masks.numLock)};
    std::array<xcb_void_cookie_t, 4> cookies{};
    for (std::size_t i = 0; i < variants.size(); ++i)
        cookies[i] = xcb_grab_key_checked(connection_, 0, root_, modifiers | variants[i],
                                          grab.keycode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    // BadAccess means another client (the window manager, say) holds the combination.
    bool refused = false;
    for (auto cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection_, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (refused) {
        ungrab(grab);
        return false;
    }
    grab_ = grab;
    return true;
}

void X11GlobalShortcut::unregister() {
    held_ = false;
    if (!grab_) return;
    ungrab(*grab_);
    grab_.reset();
}

bool X11GlobalShortcut::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (!grab_ || eventType != "xcb_generic_event_t") return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE) return false;
    auto* key = reinterpret_cast<xcb_key_press_event_t*>(event);
    if (key->detail != grab_->keycode) return false;
    // The modifiers may be let go before the key, so any release of the key ends a press.
    // It may also arrive at one of our windows: a pop-up opened by the press grabs the
    // keyboard before the key is let go. Only the root's own events are kept from Qt.
    if (type == XCB_KEY_RELEASE) {
        held_ = false;
        lastRelease_ = key->time;
        return key->event == root_;
    }
    if (key->event != root_) return false;
    if ((key->state & 0xff & ~ignoredMasks_) != grab_->modifiers) return false;
    // A held key repeats: as a release and a press with the same time, or (with detectable
    // auto-repeat) as presses without releases. One press of the shortcut is one action.
    const bool repeat = held_ || key->time == lastRelease_;
    held_ = true;
    if (repeat) return true;
    // Run the action after the event has been handled, outside Qt's event dispatch.
    QMetaObject::invokeMethod(
        this, [this] { if (onPress_) onPress_(); }, Qt::QueuedConnection);
    return true;
}

}  // namespace vellumor::platform
