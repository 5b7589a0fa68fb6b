// Keystrokes without a desktop: nothing is sent, and synthetic input counts as not allowed
// unless a test says otherwise.
#pragma once

#include "app/platform/KeySender.h"

namespace vellumor::platform {

class HeadlessKeySender final : public KeySender {
public:
    bool isTrusted() override { return trusted; }
    void sendPaste() override { ++pastes; }

    bool trusted = false;
    int pastes = 0;
};

}  // namespace vellumor::platform
