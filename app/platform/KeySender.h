// Synthetic keystrokes into whatever window has the focus.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace vellumor::platform {

// The paste shortcut: Ctrl+V, or Ctrl+Shift+V in terminals (which read Ctrl+V as a
// character of its own).
enum class PasteShortcut { controlV, controlShiftV };

class KeySender {
public:
    virtual ~KeySender() = default;

    // Whether this process may send synthetic input at all.
    virtual bool isTrusted() = 0;
    // Presses and releases the paste shortcut, first releasing modifiers that are held.
    virtual void sendPaste(PasteShortcut shortcut) = 0;
    // The key code (a position on an ANSI keyboard) of the key that types this character
    // without modifiers in the layout in use; the lowest when several do, none when none does.
    virtual std::optional<std::uint32_t> keyCode(char32_t character) = 0;
};

// The backend of the desktop in use (see Desktop.h).
std::unique_ptr<KeySender> makeKeySender();

}  // namespace vellumor::platform
