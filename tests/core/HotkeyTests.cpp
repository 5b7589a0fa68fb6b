/*
 * Checks how a shortcut, made of a key code and a set of modifier bits, is validated, written for
 * display and turned into the mask used to register it. The tests are mostly tables with one row
 * for each case, and the row's text is attached to any failure. Names for keys come from one
 * lookup by code and platform. A key without a name there makes a shortcut invalid and is
 * displayed as a question mark. Two tests walk the codes 0 to 255 to keep the name tables complete
 * and free of doubles.
 */
#include "core/Hotkey.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vellumor;

namespace {
// Short names for the modifier bits, which the tables combine with |.
constexpr std::int64_t control = Hotkey::Modifiers::control;
constexpr std::int64_t option = Hotkey::Modifiers::option;
constexpr std::int64_t shift = Hotkey::Modifiers::shift;
constexpr std::int64_t command = Hotkey::Modifiers::command;
}  // namespace

TEST(Hotkey, ShortcutsAreValidatedShownAndMaskedForRegistration) {
    // The masks add up from single modifiers: command is 256, shift 512, option 2048 and control
    // 4096, so shift with command gives 768 and all four give 6912. Symbols always appear in the
    // order control, option, shift, command. A valid shortcut needs a key with a name and, unless
    // it is a function key, at least one of control, option and command.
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
        // Display text and mask are also checked for the invalid rows: both functions have to
        // answer for any shortcut, not only for one that passed isValid().
        EXPECT_EQ(isValid(hotkey), c.valid);
        EXPECT_EQ(displayString(hotkey), c.shown);
        EXPECT_EQ(carbonModifiers(hotkey), c.carbon);
    }
}

TEST(KeyCode, DigitKeysOfTheMainKeyboardGiveTheirDigit) {
    // Listed by digit, so digit 1 is at index 0. The codes do not rise evenly: 5 is 23 but 6 is
    // 22, and 9 is 25 but 7 is 26. The digit can therefore not be had by subtracting from the
    // code.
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
    // A set counts different names, so a name that is lost or given to two keys lowers the number.
    // Naming a further key means raising 81 here and in the test of the Linux names.
    std::set<std::string> names;
    for (std::uint32_t code = 0; code < 256; ++code) {
        if (const auto name = KeyNames::name(code)) {
            names.insert(std::string(*name));
        }
    }
    EXPECT_EQ(names.size(), 81u);
    // The position in functionKeys is the number of the key less one, so the order of that array
    // matters: index 0 must be F1.
    for (std::size_t index = 0; index < KeyCode::functionKeys.size(); ++index) {
        EXPECT_EQ(KeyNames::name(KeyCode::functionKeys[index]), "F" + std::to_string(index + 1));
    }
    // Keys of the keypad have no name on purpose, which is what makes a shortcut with keypad Enter
    // invalid in the table above.
    for (const std::uint32_t keypad : {KeyCode::keypadEnter, 65u, 67u, 69u, 75u, 78u, 81u, 82u, 92u}) {
        EXPECT_EQ(KeyNames::name(keypad), std::nullopt) << keypad;
    }
}

TEST(Hotkey, CombinationsAreWrittenAsEachPlatformWritesThem) {
    // The column `command` says which key stands for the command modifier on Linux: Super for a
    // shortcut of the whole desktop, Ctrl inside the application. Linux text puts that key first
    // and then Ctrl, Alt and Shift, so control, option, shift and command give
    // Super+Ctrl+Alt+Shift. If command is already Ctrl and control is held as well, Ctrl is
    // written once.
    const struct {
        std::uint32_t keyCode;
        std::int64_t modifiers;
        CommandKey command;
        std::string macOS;
        std::string linuxDesktop;
    } cases[] = {
        {9, shift | command, CommandKey::super, "\u21E7\u2318V", "Super+Shift+V"},  // the default shortcut
        {40, option | command, CommandKey::super, "\u2325\u2318K", "Super+Alt+K"},
        {0, control | option | shift | command, CommandKey::super, "\u2303\u2325\u21E7\u2318A", "Super+Ctrl+Alt+Shift+A"},
        {49, control, CommandKey::super, "\u2303Space", "Ctrl+Space"},
        {96, 0, CommandKey::super, "F5", "F5"},
        {200, command, CommandKey::super, "\u2318?", "Super+?"},
        // Inside the application command is Ctrl: the panel's badges and footer.
        {18, command, CommandKey::control, "\u23181", "Ctrl+1"},
        {35, command, CommandKey::control, "\u2318P", "Ctrl+P"},
        {36, option, CommandKey::control, "\u2325\u21A9", "Alt+Enter"},
        {36, 0, CommandKey::control, "\u21A9", "Enter"},
        {51, command, CommandKey::control, "\u2318\u232B", "Ctrl+Backspace"},
        {51, control | command, CommandKey::control, "\u2303\u2318\u232B", "Ctrl+Backspace"},  // one Ctrl
        {116, shift | command, CommandKey::control, "\u21E7\u2318\u21DE", "Ctrl+Shift+Page Up"},
    };
    for (const auto& c : cases) {
        const Hotkey hotkey{c.keyCode, {c.modifiers}};
        SCOPED_TRACE(c.linuxDesktop);
        // The macOS text must not change with the choice of command key, and leaving the platform
        // out must give that same text.
        EXPECT_EQ(displayString(hotkey, Platform::macOS, c.command), c.macOS);
        EXPECT_EQ(displayString(hotkey), c.macOS);
        EXPECT_EQ(displayString(hotkey, Platform::linuxDesktop, c.command), c.linuxDesktop);
    }
}

TEST(KeyNames, EveryNamedKeyHasALinuxNameInWords) {
    // The symbols found in macOS key names. A Linux name may not contain any of them, not even as
    // part of a longer text.
    const std::string_view symbols[] = {"\u21A9", "\u21E5", "\u232B", "\u2326", "\u238B", "\u2190", "\u2192",
                                        "\u2193", "\u2191", "\u2196", "\u2198", "\u21DE", "\u21DF"};
    std::set<std::string> names;
    for (std::uint32_t code = 0; code < 256; ++code) {
        const auto macName = KeyNames::name(code);
        const auto linuxName = KeyNames::name(code, Platform::linuxDesktop);
        // Both platforms have to name exactly the same codes, otherwise a shortcut could be shown
        // on one and appear as a question mark on the other. This is checked before codes without
        // a name are skipped.
        EXPECT_EQ(macName.has_value(), linuxName.has_value()) << code;
        EXPECT_EQ(KeyNames::name(code, Platform::macOS), macName) << code;
        if (!linuxName) continue;
        names.insert(std::string(*linuxName));
        for (const std::string_view symbol : symbols)
            EXPECT_EQ(linuxName->find(symbol), std::string_view::npos) << code << " is " << *linuxName;
    }
    EXPECT_EQ(names.size(), 81u);  // no two keys share a name
    // Code 51 and code 117 are easily confused: the constant delete_ is the key called Backspace
    // here, while 117 is Delete.
    const std::pair<std::uint32_t, std::string> words[] = {
        {KeyCode::return_, "Enter"}, {KeyCode::delete_, "Backspace"}, {117, "Delete"}, {KeyCode::escape, "Esc"},
        {KeyCode::tab, "Tab"},       {KeyCode::space, "Space"},        {KeyCode::pageDown, "Page Down"},
        {KeyCode::leftArrow, "Left"}, {KeyCode::functionKeys[0], "F1"}, {KeyCode::v, "V"},
    };
    for (const auto& [code, word] : words) EXPECT_EQ(KeyNames::name(code, Platform::linuxDesktop), word) << code;
}

// Runs from 1 to 9 only, because digit() gives nothing for the 0 key.
TEST(KeyCode, DigitsAndTheirKeysGoBothWays) {
    for (int digit = 1; digit <= 9; ++digit) EXPECT_EQ(KeyCode::digit(KeyCode::ofDigit(digit)), digit);
}
