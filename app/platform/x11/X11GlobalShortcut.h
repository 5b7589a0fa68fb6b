// A global shortcut as a passive key grab on the root window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <cstdint>
#include <optional>

#include "app/platform/GlobalShortcut.h"

struct xcb_connection_t;

namespace vellumor::platform {

class X11GlobalShortcut final : public QObject,
                                public GlobalShortcut,
                                public QAbstractNativeEventFilter {
public:
    X11GlobalShortcut();
    ~X11GlobalShortcut() override;

    bool registerHotkey(const Hotkey& hotkey) override;
    void unregister() override;
    void setOnPress(std::function<void()> onPress) override;
    bool isHeld() const override { return held_; }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Grab {
        std::uint8_t keycode;
        std::uint16_t modifiers;
    };
    // Builds the lock variants from ignoredMasks_, so it must run before that changes;
    // registerHotkey() therefore unregisters first.
    void ungrab(const Grab& grab);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    // Set only while all lock variants of the shortcut are grabbed.
    std::optional<Grab> grab_;
    // Lock bits removed from an event's state before comparing: with Num Lock at 0x10, 0x14
    // becomes 0x04, plain Control.
    std::uint16_t ignoredMasks_ = 0;
    bool held_ = false;
    // Server time of the last release; a press with the same time is auto-repeat.
    std::uint32_t lastRelease_ = 0;
    std::function<void()> onPress_;
};

}  // namespace vellumor::platform
