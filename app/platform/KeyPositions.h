// The application's key codes (positions on an ANSI keyboard) and Linux key positions
// (evdev codes; an X11 keycode is the evdev code plus 8), in one table.
#pragma once

#include <cstdint>
#include <optional>

namespace vellumor::platform::KeyPositions {

std::optional<std::uint32_t> evdevCode(std::uint32_t keyCode);
std::optional<std::uint32_t> keyCode(std::uint32_t evdevCode);

inline constexpr std::uint32_t x11KeycodeOffset = 8;

}  // namespace vellumor::platform::KeyPositions
