/*
 * Turns a hotkey into text for display and into a Carbon modifier mask, and decides which
 * combinations are acceptable. Everything rests on constant tables searched from front to back:
 * key names, the Linux words that replace some of them, the digit keys, and the modifiers. The
 * name table also defines which keys are known, since isValid() refuses a key code without a name
 * while the display functions show a question mark for it.
 */
#include "core/Hotkey.h"

#include <algorithm>
#include <span>
#include <utility>

namespace vellumor {

namespace {

struct KeyName {
    std::uint32_t code;
    std::string_view name;
};

// Adding a key here also makes it acceptable to isValid(). The codes follow no numeric order, so
// lookups go through the whole table.
constexpr KeyName keyNames[] = {
    // letters
    {0, "A"}, {11, "B"}, {8, "C"}, {2, "D"}, {14, "E"}, {3, "F"}, {5, "G"}, {4, "H"}, {34, "I"},
    {38, "J"}, {40, "K"}, {37, "L"}, {46, "M"}, {45, "N"}, {31, "O"}, {35, "P"}, {12, "Q"}, {15, "R"},
    {1, "S"}, {17, "T"}, {32, "U"}, {9, "V"}, {13, "W"}, {7, "X"}, {16, "Y"}, {6, "Z"},
    // digits
    {29, "0"}, {18, "1"}, {19, "2"}, {20, "3"}, {21, "4"}, {23, "5"}, {22, "6"}, {26, "7"}, {28, "8"}, {25, "9"},
    // punctuation
    {27, "-"}, {24, "="}, {33, "["}, {30, "]"}, {41, ";"}, {39, "'"}, {42, "\\"}, {43, ","}, {47, "."},
    {44, "/"}, {50, "`"},
    // other keys
    {36, "\u21A9"}, {48, "\u21E5"}, {49, "Space"}, {51, "\u232B"}, {117, "\u2326"}, {53, "\u238B"},
    {123, "\u2190"}, {124, "\u2192"}, {125, "\u2193"}, {126, "\u2191"}, {115, "\u2196"}, {119, "\u2198"},
    {116, "\u21DE"}, {121, "\u21DF"},
    // function keys, in the order of KeyCode::functionKeys
    {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"}, {100, "F8"},
    {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"}, {105, "F13"}, {107, "F14"}, {113, "F15"},
    {106, "F16"}, {64, "F17"}, {79, "F18"}, {80, "F19"}, {90, "F20"},
};

// The keys a Linux desktop names in words where macOS draws a symbol.
constexpr KeyName linuxKeyNames[] = {
    {36, "Enter"}, {48, "Tab"}, {51, "Backspace"}, {117, "Delete"}, {53, "Esc"},
    {123, "Left"}, {124, "Right"}, {125, "Down"}, {126, "Up"}, {115, "Home"}, {119, "End"},
    {116, "Page Up"}, {121, "Page Down"},
};

// The returned view points at a string literal in the table and stays valid for the whole run.
std::optional<std::string_view> find(std::span<const KeyName> names, std::uint32_t keyCode) {
    for (const KeyName& entry : names) {
        if (entry.code == keyCode) {
            return entry.name;
        }
    }
    return std::nullopt;
}

// The digit keys 1 to 9 of the main keyboard, in digit order.
constexpr std::array<std::uint32_t, 9> digitKeys{18, 19, 20, 21, 23, 22, 26, 28, 25};

// One row serves both displayString(), which appends the symbol, and carbonModifiers(), which
// takes the bit. Row order matters for the text but not for the mask.
struct ModifierSymbol {
    std::int64_t member;
    std::string_view symbol;
    std::uint32_t carbonBit;
};

// In display order.
constexpr ModifierSymbol modifierSymbols[] = {
    {Hotkey::Modifiers::control, "\u2303", CarbonModifier::controlKey},
    {Hotkey::Modifiers::option, "\u2325", CarbonModifier::optionKey},
    {Hotkey::Modifiers::shift, "\u21E7", CarbonModifier::shiftKey},
    {Hotkey::Modifiers::command, "\u2318", CarbonModifier::cmdKey},
};

}  // namespace

namespace KeyCode {

bool isFunctionKey(std::uint32_t code) {
    return std::find(functionKeys.begin(), functionKeys.end(), code) != functionKeys.end();
}

// The position in digitKeys gives the digit: code 23 is at index 4, so it is 5. The key for 0 is
// not in that list and gives none.
std::optional<int> digit(std::uint32_t code) {
    const auto found = std::find(digitKeys.begin(), digitKeys.end(), code);
    if (found == digitKeys.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - digitKeys.begin()) + 1;
}

// The inverse of digit(): 5 looks up index 4 and gives 23. Outside 1 to 9 it throws
// std::out_of_range, also for 0, whose index wraps round to a huge number.
std::uint32_t ofDigit(int digit) { return digitKeys.at(static_cast<std::size_t>(digit - 1)); }

}  // namespace KeyCode

namespace KeyNames {

std::optional<std::string_view> name(std::uint32_t keyCode) { return find(keyNames, keyCode); }

// Keys without a word of their own fall back to the shared table: on Linux code 36 gives Enter,
// while code 0 still gives A.
std::optional<std::string_view> name(std::uint32_t keyCode, Platform platform) {
    if (platform == Platform::linuxDesktop) {
        if (const auto word = find(linuxKeyNames, keyCode)) {
            return word;
        }
    }
    return name(keyCode);
}

}  // namespace KeyNames

bool isValid(const Hotkey& hotkey) {
    if (!KeyNames::name(hotkey.keyCode)) {
        return false;
    }
    const auto& modifiers = hotkey.modifiers;
    const bool hasNonShiftModifier = modifiers.contains(Hotkey::Modifiers::control) ||
                                     modifiers.contains(Hotkey::Modifiers::option) ||
                                     modifiers.contains(Hotkey::Modifiers::command);
    // Shift alone is not enough for an ordinary key: Shift with A is refused, Command with A is
    // accepted. Function keys pass with Shift or with no modifier at all.
    return hasNonShiftModifier || KeyCode::isFunctionKey(hotkey.keyCode);
}

// Symbols come in table order, whatever was pressed first, and without separators: Command and
// Shift with V reads as the Shift symbol, the Command symbol, then V.
std::string displayString(const Hotkey& hotkey) {
    std::string result;
    for (const ModifierSymbol& modifier : modifierSymbols) {
        if (hotkey.modifiers.contains(modifier.member)) {
            result += modifier.symbol;
        }
    }
    result += KeyNames::name(hotkey.keyCode).value_or("?");
    return result;
}

std::string displayString(const Hotkey& hotkey, Platform platform, CommandKey command) {
    if (platform == Platform::macOS) {
        return displayString(hotkey);
    }
    const Hotkey::Modifiers& held = hotkey.modifiers;
    const bool commandHeld = held.contains(Hotkey::Modifiers::command);
    // The command modifier shows as Super or Ctrl, depending on what it is mapped to. Command and
    // Shift with V gives Super+Shift+V or Ctrl+Shift+V. Mapped to Ctrl and held together with
    // Control, it still gives a single Ctrl, as both share one row.
    const std::pair<bool, std::string_view> modifiers[] = {
        {commandHeld && command == CommandKey::super, "Super"},
        {held.contains(Hotkey::Modifiers::control) || (commandHeld && command == CommandKey::control), "Ctrl"},
        {held.contains(Hotkey::Modifiers::option), "Alt"},
        {held.contains(Hotkey::Modifiers::shift), "Shift"},
    };
    std::string result;
    for (const auto& [isHeld, modifierName] : modifiers) {
        if (isHeld) {
            result += modifierName;
            result += '+';
        }
    }
    result += KeyNames::name(hotkey.keyCode, platform).value_or("?");
    return result;
}

std::uint32_t carbonModifiers(const Hotkey& hotkey) {
    std::uint32_t mask = 0;
    for (const ModifierSymbol& modifier : modifierSymbols) {
        if (hotkey.modifiers.contains(modifier.member)) {
            // Adding equals combining the bits as long as each row has a bit of its own, because a
            // row is visited once. No modifiers give 0.
            mask += modifier.carbonBit;
        }
    }
    return mask;
}

}  // namespace vellumor
