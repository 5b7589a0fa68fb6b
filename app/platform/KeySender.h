// Synthetic keystrokes into whatever window has the focus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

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
    // The same, for a backend that may type only once the user has allowed it (a consent
    // dialog): `stillInFront` is asked then, and nothing is typed when the window the paste
    // was meant for is no longer in front. The others type at once.
    virtual void sendPasteOnceAllowed(PasteShortcut shortcut, std::function<bool()> stillInFront) {
        (void)stillInFront;
        sendPaste(shortcut);
    }
    // The key code (a position on an ANSI keyboard) of the key that types this character
    // without modifiers in the layout in use; the lowest when several do, none when none does.
    virtual std::optional<std::uint32_t> keyCode(char32_t character) = 0;

    // Told of a paste asked for and not typed after all (the desktop took the permission
    // back, or the user refused it): the entry is then only on the clipboard.
    void setOnNotTyped(std::function<void()> told) { onNotTyped_ = std::move(told); }

protected:
    void tellNotTyped() const {
        if (onNotTyped_) onNotTyped_();
    }

private:
    std::function<void()> onNotTyped_;
};

// The backend of the desktop in use (see Desktop.h).
std::unique_ptr<KeySender> makeKeySender();

}  // namespace vellumor::platform
