// Key bindings in sway's terms: a hotkey as sway names it, and the combinations that a
// sway configuration already binds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Models.h"

namespace vellumor::platform::SwayBindings {

// Modifier bits as sway (and xkb's real modifiers) number them.
namespace Modifier {
inline constexpr std::uint32_t shift = 1;
inline constexpr std::uint32_t lock = 2;
inline constexpr std::uint32_t ctrl = 4;
inline constexpr std::uint32_t mod1 = 8;  // Alt
inline constexpr std::uint32_t mod2 = 16;
inline constexpr std::uint32_t mod3 = 32;
inline constexpr std::uint32_t mod4 = 64;  // Super
inline constexpr std::uint32_t mod5 = 128;
}  // namespace Modifier

struct Combination {
    std::uint32_t modifiers = 0;
    std::uint32_t keycode = 0;  // X11 keycode
    friend bool operator==(const Combination&, const Combination&) = default;
};

// The combination of a hotkey; none for a key code without a key position.
std::optional<Combination> combination(const Hotkey& hotkey);
// As bindcode takes it: "Mod4+Shift+55".
std::string bindcodeText(const Combination& combination);

// The key combinations bound in the default mode by a configuration: its main text and
// the texts it included, in order. Keysyms of bindsym are placed on the US layout.
std::vector<Combination> boundCombinations(const std::vector<std::string>& configTexts);

}  // namespace vellumor::platform::SwayBindings
