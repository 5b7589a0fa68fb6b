// A global shortcut (the one that opens the panel, or "Paste next"): at most one
// registered at a time per action, and each press delivered to onPress on the main
// thread, after the key event has been handled.
#pragma once

#include <QObject>
#include <functional>
#include <memory>

#include "app/platform/GlobalShortcut.h"
#include "core/Models.h"

namespace vellumor {

class HotkeyCenter final : public QObject {
public:
    // The process-wide instance on the desktop's shortcut service, made on first use
    // (after the QGuiApplication).
    static HotkeyCenter& shared();
    // The same for "Paste next".
    static HotkeyCenter& pasteNext();

    explicit HotkeyCenter(std::unique_ptr<platform::GlobalShortcut> shortcut, QObject* parent = nullptr);

    // Drops the current shortcut first; false when the desktop refuses the new one, and
    // then no shortcut is registered at all.
    bool registerHotkey(const Hotkey& hotkey);
    void unregister();
    bool isRegistered() const { return registered_; }

    std::function<void()> onPress;

    platform::GlobalShortcut& shortcut() { return *shortcut_; }

private:
    std::unique_ptr<platform::GlobalShortcut> shortcut_;
    bool registered_ = false;
};

}  // namespace vellumor
