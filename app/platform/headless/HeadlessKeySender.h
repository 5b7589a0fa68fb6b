// Keystrokes without a desktop: nothing is sent, and synthetic input counts as not allowed
// unless a test says otherwise. A paste asked for while not allowed is told of as not typed,
// as the desktops' backends tell of one whose permission went meanwhile.
#pragma once

#include <map>

#include "app/platform/KeySender.h"

namespace vellumor::platform {

class HeadlessKeySender final : public KeySender {
public:
    bool isTrusted() override { return trusted; }
    void sendPaste(PasteShortcut shortcut) override {
        if (!trusted) return tellNotTyped();
        ++pastes;
        lastShortcut = shortcut;
    }
    std::optional<std::uint32_t> keyCode(char32_t character) override {
        const auto found = layout.find(character);
        return found == layout.end() ? std::nullopt : std::optional(found->second);
    }

    bool trusted = false;
    int pastes = 0;
    std::optional<PasteShortcut> lastShortcut;
    std::map<char32_t, std::uint32_t> layout;  // the keys of the "current layout"
};

}  // namespace vellumor::platform
