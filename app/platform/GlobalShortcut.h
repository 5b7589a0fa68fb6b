// A desktop-wide keyboard shortcut, at most one at a time per object; each action has an
// object of its own, so the panel's shortcut and "Paste next" are held side by side.
#pragma once

#include <functional>
#include <memory>

#include "core/Models.h"

namespace vellumor::platform {

class GlobalShortcut {
public:
    virtual ~GlobalShortcut() = default;

    // Drops any current shortcut, then takes this one; false when another application
    // (the window manager included) already holds it, and then no shortcut is held.
    virtual bool registerHotkey(const Hotkey& hotkey) = 0;
    // Drops the current shortcut, if any.
    virtual void unregister() = 0;
    // Called on the main thread, after the key event has been handled, for each press.
    virtual void setOnPress(std::function<void()> onPress) = 0;
    // False on a desktop that lets no application hold a shortcut: every registration fails.
    virtual bool isAvailable() const { return true; }
    // Whether the keys of the last press are still down; while they are, the desktop may
    // still give the keyboard to us rather than to the window in front.
    virtual bool isHeld() const { return false; }
};

// What a shortcut does: the desktop keeps each action's binding apart.
enum class ShortcutAction { togglePanel, pasteNext };

// The backend of the desktop in use (see Desktop.h).
std::unique_ptr<GlobalShortcut> makeGlobalShortcut(ShortcutAction action = ShortcutAction::togglePanel);

}  // namespace vellumor::platform
