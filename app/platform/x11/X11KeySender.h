// Synthetic keystrokes through the XTest extension.
#pragma once

#include "app/platform/KeySender.h"

// Declares a key sender that keeps one X display pointer as its only state; copying is deleted, so
// that pointer is not duplicated into a second sender.
struct _XDisplay;

namespace vellumor::platform {

class X11KeySender final : public KeySender {
public:
    X11KeySender();
    ~X11KeySender() override;
    X11KeySender(const X11KeySender&) = delete;
    X11KeySender& operator=(const X11KeySender&) = delete;

    bool isTrusted() override;
    void sendPaste(PasteShortcut shortcut) override;
    std::optional<std::uint32_t> keyCode(char32_t character) override;

private:
    _XDisplay* display_ = nullptr;
};

}  // namespace vellumor::platform
