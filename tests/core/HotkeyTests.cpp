#include "core/Hotkey.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vellumor;

namespace {
constexpr std::int64_t control = Hotkey::Modifiers::control;
constexpr std::int64_t option = Hotkey::Modifiers::option;
constexpr std::int64_t shift = Hotkey::Modifiers::shift;
constexpr std::int64_t command = Hotkey::Modifiers::command;
}  // namespace

TEST(Hotkey, ShortcutsAreValidatedShownAndMaskedForRegistration) {
    const struct {
        std::uint32_t keyCode;
        std::int64_t modifiers;
        bool valid;
        std::string shown;
        std::uint32_t carbon;
    } cases[] = {
        {9, shift | command, true, "\u21E7\u2318V", 768},                          // the default
        {40, command, true, "\u2318K", 256},
        {49, control | option, true, "\u2303\u2325Space", 6144},
        {117, command, true, "\u2318\u2326", 256},
        {0, option, true, "\u2325A", 2048},
        {9, control | option | shift | command, true, "\u2303\u2325\u21E7\u2318V", 6912},
        {96, 0, true, "F5", 0},                                                     // function keys need no modifier
        {111, shift, true, "\u21E7F12", 512},
        {90, 0, true, "F20", 0},
        {0, shift, false, "\u21E7A", 512},                                          // shift alone does not count
        {0, 0, false, "A", 0},
        {76, shift | command, false, "\u21E7\u2318?", 768},                         // keypad Enter has no name
        {200, command, false, "\u2318?", 256},
    };
    for (const auto& c : cases) {
        const Hotkey hotkey{c.keyCode, {c.modifiers}};
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(isValid(hotkey), c.valid);
        EXPECT_EQ(displayString(hotkey), c.shown);
        EXPECT_EQ(carbonModifiers(hotkey), c.carbon);
    }
}

TEST(KeyCode, DigitKeysOfTheMainKeyboardGiveTheirDigit) {
    const std::uint32_t codes[] = {18, 19, 20, 21, 23, 22, 26, 28, 25};
    for (int digit = 1; digit <= 9; ++digit) {
        EXPECT_EQ(KeyCode::digit(codes[digit - 1]), digit);
    }
    // The 0 key, keypad digits 0, 1 and 9, and a letter.
    for (const std::uint32_t code : {29u, 82u, 83u, 92u, 0u}) {
        EXPECT_EQ(KeyCode::digit(code), std::nullopt) << code;
    }
}

TEST(KeyNames, EightyOneKeysHaveNames) {
    const struct {
        std::uint32_t code;
        std::string name;
    } samples[] = {
        {0, "A"},       {6, "Z"},       {46, "M"},      {29, "0"},      {25, "9"},
        {27, "-"},      {42, "\\"},     {39, "'"},      {50, "`"},      {36, "\u21A9"},
        {48, "\u21E5"}, {49, "Space"},  {51, "\u232B"}, {53, "\u238B"}, {123, "\u2190"},
        {126, "\u2191"}, {115, "\u2196"}, {119, "\u2198"}, {116, "\u21DE"}, {121, "\u21DF"},
        {122, "F1"},    {64, "F17"},
    };
    for (const auto& sample : samples) {
        EXPECT_EQ(KeyNames::name(sample.code), sample.name) << sample.code;
    }
    std::set<std::string> names;
    for (std::uint32_t code = 0; code < 256; ++code) {
        if (const auto name = KeyNames::name(code)) {
            names.insert(std::string(*name));
        }
    }
    EXPECT_EQ(names.size(), 81u);
    for (std::size_t index = 0; index < KeyCode::functionKeys.size(); ++index) {
        EXPECT_EQ(KeyNames::name(KeyCode::functionKeys[index]), "F" + std::to_string(index + 1));
    }
    for (const std::uint32_t keypad : {KeyCode::keypadEnter, 65u, 67u, 69u, 75u, 78u, 81u, 82u, 92u}) {
        EXPECT_EQ(KeyNames::name(keypad), std::nullopt) << keypad;
    }
}
