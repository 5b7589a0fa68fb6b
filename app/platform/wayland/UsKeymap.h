// The US keyboard layout, as the key positions of shortcuts are understood by desktops
// that name keys by the symbol they type (sway's bindsym, KDE's key codes).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace vellumor::platform::UsKeymap {

// The keysym a key (an X11 keycode) types without modifiers (level 0) or with Shift
// (level 1); none when it types nothing there or the layout cannot be loaded.
std::optional<std::uint32_t> keysym(std::uint32_t x11Keycode, int level);

struct Typing {
    std::uint32_t x11Keycode;
    int level;
};
// Every key that types this keysym, and at which level.
std::vector<Typing> keysTyping(std::uint32_t keysym);

}  // namespace vellumor::platform::UsKeymap
