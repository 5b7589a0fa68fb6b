/*
 * Checks how a hotkey becomes sway's bindcode text, and which combinations a sway configuration
 * already binds. No sway runs here: configurations go in as strings, the main file first and
 * included files after it. Both directions meet in Combination, a modifier mask with an X11
 * keycode, so a bindsym and a bindcode for the same key compare as equal.
 */
#include "app/platform/wayland/SwayBindings.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vellumor::platform {
namespace {

using SwayBindings::Combination;
namespace Modifier = SwayBindings::Modifier;

constexpr std::uint32_t vKey = 55, slashKey = 61, returnKey = 36;  // X11 keycodes
// The default hotkey in sway's terms, written Mod4+Shift+55.
const Combination superShiftV{Modifier::mod4 | Modifier::shift, vKey};

bool binds(const std::vector<std::string>& config, const Combination& combination) {
    const auto bound = SwayBindings::boundCombinations(config);
    return std::find(bound.begin(), bound.end(), combination) != bound.end();
}

// The key code in a hotkey is not the number in the text: 49 becomes 65 and 9 becomes 55. Command
// maps to Mod4 and option to Mod1, and the modifiers come out in the fixed order Mod4, Shift,
// Ctrl, Mod1, whatever order the mask was built in.
TEST(SwayBindingsTest, AHotkeyIsNamedByModifiersAndKeycode) {
    using M = Hotkey::Modifiers;
    const std::vector<std::pair<Hotkey, std::string>> cases{
        {Hotkey::defaultHotkey(), "Mod4+Shift+55"},
        {{49, {M::control | M::option}}, "Ctrl+Mod1+65"},
        {{96, {}}, "71"},  // F5 on its own
        {{9, {M::control | M::option | M::shift | M::command}}, "Mod4+Shift+Ctrl+Mod1+55"},
    };
    for (const auto& [hotkey, text] : cases) {
        auto combination = SwayBindings::combination(hotkey);
        ASSERT_TRUE(combination) << text;
        EXPECT_EQ(SwayBindings::bindcodeText(*combination), text);
    }
    EXPECT_EQ(SwayBindings::combination({52, {}}), std::nullopt) << "a key code with no key position";
}

TEST(SwayBindingsTest, FindsTheCombinationsTheDefaultModeBinds) {
    struct Case {
        const char* config;
        bool bindsSuperShiftV;
    };
    // The third row needs two rounds of expansion: $modshift gives $mod+Shift, which gives
    // Mod4+Shift. The rows expecting false guard against refusing a free hotkey: a missing or
    // extra modifier, a second key or keycode 56 makes another combination, and a comment, a bar
    // block or a mode other than the default does not count.
    const std::vector<Case> cases{
        {"bindsym Mod4+Shift+v exec foo", true},
        {"set $mod Mod4\nbindsym $mod+Shift+V exec foo", true},
        {"set $mod Mod4\nset $modshift $mod+Shift\nbindsym $modshift+v exec foo", true},
        {"bindsym super+SHIFT+v exec foo", true},
        {"bindsym --release --no-repeat --input-device=1:1:kbd Mod4+Shift+v exec foo", true},
        {"bindcode Mod4+Shift+55 exec foo", true},
        {"bindsym Shift+Mod4+v exec foo", true},
        {"  bindsym Mod4+Shift+v \\\n     exec foo", true},
        {"bindsym {\n  Mod4+Shift+v exec foo\n  Mod4+b exec bar\n}", true},
        {"mode default {\n bindsym Mod4+Shift+v exec foo\n}", true},
        {"bindsym Mod4+v exec foo", false},
        {"bindsym Mod4+Shift+Ctrl+v exec foo", false},
        {"bindsym Mod4+Shift+v+b exec foo", false},
        {"bindcode Mod4+Shift+56 exec foo", false},
        {"# bindsym Mod4+Shift+v exec foo", false},
        {"mode \"resize\" {\n  bindsym Mod4+Shift+v exec foo\n}", false},
        {"mode --pango_markup \"resize\" {\n  bindsym Mod4+Shift+v exec foo\n}", false},
        {"bar {\n  bindsym button4 workspace next\n}\nbindsym Mod4+Shift+b exec foo", false},
        {"set $mod Mod1\nbindsym $mod+Shift+v exec foo", false},
    };
    for (const auto& [config, expected] : cases) EXPECT_EQ(binds({config}, superShiftV), expected) << config;
}

TEST(SwayBindingsTest, KeysymsArePlacedOnTheUsLayout) {
    // "question" is Shift with the slash key; Return is a key of its own.
    const auto bound = SwayBindings::boundCombinations({"bindsym Mod4+question exec a\nbindsym Ctrl+Return exec b"});
    // The Shift is not written in the configuration; it comes from the keysym, so Mod4+question is
    // Mod4 and Shift with keycode 61. The result keeps the order of the bindings.
    EXPECT_EQ(bound, (std::vector<Combination>{{Modifier::mod4 | Modifier::shift, slashKey},
                                              {Modifier::ctrl, returnKey}}));
    // A keysym that cannot be placed on a key drops its binding and is not an error.
    EXPECT_TRUE(SwayBindings::boundCombinations({"bindsym Mod4+notakeysym exec a"}).empty());
}

TEST(SwayBindingsTest, IncludedFilesUseTheVariablesOfTheMainFile) {
    // The second string stands for the included file. It sets no $mod itself, so a match shows
    // that the variable was carried over.
    EXPECT_TRUE(binds({"set $mod Mod4\ninclude extra.conf", "bindsym $mod+Shift+v exec foo"}, superShiftV));
    // The variable resolves here too, yet the binding belongs to mode x and must not count.
    EXPECT_FALSE(binds({"set $mod Mod4", "mode \"x\" {\nbindsym $mod+Shift+v exec foo\n}"}, superShiftV));
}

}  // namespace
}  // namespace vellumor::platform
