// Synthetic keystrokes into whatever window has the focus.
#pragma once

#include <memory>

namespace vellumor::platform {

class KeySender {
public:
    virtual ~KeySender() = default;

    // Whether this process may send synthetic input at all.
    virtual bool isTrusted() = 0;
    // Presses and releases the paste shortcut, first releasing modifiers that are held.
    virtual void sendPaste() = 0;
};

// The X11 backend when Qt runs on xcb, otherwise the headless one.
std::unique_ptr<KeySender> makeKeySender();

}  // namespace vellumor::platform
