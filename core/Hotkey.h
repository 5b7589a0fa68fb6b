// Which global shortcuts may be chosen, how a shortcut is shown, and the key codes and
// key names the keyboard handling uses. Key codes are positions on an ANSI US keyboard.
#pragma once

#include "core/Models.h"
#include "core/Platform.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vellumor {

namespace KeyCode {
inline constexpr std::uint32_t p = 35;
inline constexpr std::uint32_t v = 9;
inline constexpr std::uint32_t return_ = 36;
inline constexpr std::uint32_t tab = 48;
inline constexpr std::uint32_t space = 49;
inline constexpr std::uint32_t delete_ = 51;  // backspace
inline constexpr std::uint32_t escape = 53;
inline constexpr std::uint32_t keypadEnter = 76;
inline constexpr std::uint32_t leftArrow = 123;
inline constexpr std::uint32_t rightArrow = 124;
inline constexpr std::uint32_t downArrow = 125;
inline constexpr std::uint32_t upArrow = 126;
inline constexpr std::uint32_t pageUp = 116;
inline constexpr std::uint32_t pageDown = 121;
inline constexpr std::uint32_t home = 115;
inline constexpr std::uint32_t end = 119;

// F1 to F20, in that order.
inline constexpr std::array<std::uint32_t, 20> functionKeys{122, 120, 99,  118, 96,  97, 98, 100, 101, 109,
                                                            103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

bool isFunctionKey(std::uint32_t code);

// The digit 1 to 9 of a digit key of the main keyboard; none for any other key,
// the 0 key and the keypad among them.
std::optional<int> digit(std::uint32_t code);

// The key of the main keyboard that types the digit 1 to 9.
std::uint32_t ofDigit(int digit);
}  // namespace KeyCode

namespace KeyNames {
// The key's display name ("V", "Space", "↩", "F5", ...); none for keys without one,
// such as the keypad.
std::optional<std::string_view> name(std::uint32_t keyCode);

// The same as a Linux desktop writes it: "Enter", "Backspace", "Esc", "Page Up"; the
// macOS name on macOS.
std::optional<std::string_view> name(std::uint32_t keyCode, Platform platform);
}  // namespace KeyNames

// Carbon hot-key modifier bits, the mask of the hot-key registration.
namespace CarbonModifier {
inline constexpr std::uint32_t cmdKey = 256;
inline constexpr std::uint32_t shiftKey = 512;
inline constexpr std::uint32_t optionKey = 2048;
inline constexpr std::uint32_t controlKey = 4096;
}  // namespace CarbonModifier

// Whether the shortcut may be the global shortcut: a named key, held with control,
// option or command (shift alone does not count), or a function key on its own.
bool isValid(const Hotkey& hotkey);

// The shortcut as the user sees it: modifier symbols in the order ⌃⌥⇧⌘, then the key's
// name or "?", e.g. "⇧⌘V".
std::string displayString(const Hotkey& hotkey);

// What the command modifier is on a Linux desktop: the global shortcut holds Super; the
// shortcuts inside the application hold Ctrl, as Linux applications' own shortcuts do.
enum class CommandKey { super, control };

// The shortcut as the platform writes it. Linux desktops name the modifiers and join
// them with "+" in the order Super, Ctrl, Alt, Shift: "Super+Shift+V", "Ctrl+Backspace".
// The macOS form is `displayString(hotkey)`, whatever `command` says.
std::string displayString(const Hotkey& hotkey, Platform platform, CommandKey command = CommandKey::super);

std::uint32_t carbonModifiers(const Hotkey& hotkey);

}  // namespace vellumor
