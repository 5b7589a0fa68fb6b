/*
 * Checks how a hotkey becomes a sway key binding that starts the program again with an argument.
 * The fake compositor supplies the configuration and records the commands sent to it, and the
 * tests compare that record as text, so wording and order both count. Registering a hotkey drops
 * the one held before, even when the configuration already binds the new one. A press reaches the
 * callback only while a registration holds.
 */
#include "app/platform/wayland/SwayGlobalShortcut.h"

#include <gtest/gtest.h>

#include "FakeSway.h"

namespace vellumor::platform {
namespace {

using testing::FakeSway;
using M = Hotkey::Modifiers;

const std::string program = "/opt/vellumor-1.0/bin/vellumor";
// Expected in sway's terms as Mod4+Mod1+65: command becomes Mod4, option becomes Mod1, and key 49
// becomes keycode 65.
const Hotkey optionSpace{49, {M::option | M::command}};

std::string bind(const std::string& combination, const std::string& argument = "--toggle-panel") {
    return "bindcode --no-repeat " + combination + " exec " + program + " " + argument;
}

class SwayGlobalShortcutTest : public ::testing::Test {
protected:
    void SetUp() override { sway.setConfig("set $mod Mod4\nbindsym $mod+Return exec foot\n"); }
    FakeSway sway;
};

TEST_F(SwayGlobalShortcutTest, BindsOneCombinationAtATimeAndUnbindsItWhenDone) {
    {
        SwayGlobalShortcut shortcut(sway.path(), program);
        EXPECT_TRUE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
        // Replaces the first combination, so its unbindcode has to come before the second
        // bindcode.
        EXPECT_TRUE(shortcut.registerHotkey(optionSpace));
        shortcut.unregister();
        shortcut.unregister();  // nothing left to remove
        EXPECT_TRUE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    }
    // Read after the inner scope ends, so that the destructor's unbindcode is in the list; a
    // command sent by the repeated unregister would make it one too long.
    EXPECT_EQ(sway.commands(), (std::vector<std::string>{
                                   bind("Mod4+Shift+55"),
                                   "unbindcode Mod4+Shift+55",
                                   bind("Mod4+Mod1+65"),
                                   "unbindcode Mod4+Mod1+65",
                                   bind("Mod4+Shift+55"),
                                   "unbindcode Mod4+Shift+55",  // at destruction
                               }));
}

// "Paste next" is a binding of its own beside the panel's, starting the program with its
// own argument; dropping one leaves the other.
TEST_F(SwayGlobalShortcutTest, ThePasteNextBindingStartsTheProgramWithItsOwnArgument) {
    SwayGlobalShortcut panel(sway.path(), program);
    SwayGlobalShortcut pasteNext(sway.path(), program, SwayGlobalShortcut::pasteNextArgument);
    EXPECT_TRUE(panel.registerHotkey(Hotkey::defaultHotkey()));
    EXPECT_TRUE(pasteNext.registerHotkey(Hotkey::defaultPasteNextHotkey()));
    pasteNext.unregister();
    // Compared while both objects still live: the panel's binding has no unbindcode yet, which
    // shows that dropping the other left it alone.
    EXPECT_EQ(sway.commands(), (std::vector<std::string>{
                                   bind("Mod4+Shift+55"),
                                   bind("Mod4+Shift+57", "--paste-next"),
                                   "unbindcode Mod4+Shift+57",
                               }));
}

TEST_F(SwayGlobalShortcutTest, RefusesACombinationTheConfigurationBinds) {
    // Neither clash is spelled as it would be sent: $mod has to be expanded and v matched to
    // keycode 55, while the included line has an option and its modifiers in the other order.
    sway.setConfig("set $mod Mod4\nbindsym $mod+Shift+v exec other-clipboard\n",
                   {"bindsym --locked Mod1+Mod4+space exec yet-another"});
    SwayGlobalShortcut shortcut(sway.path(), program);
    EXPECT_FALSE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    EXPECT_FALSE(shortcut.registerHotkey(optionSpace)) << "bound in an included file";
    EXPECT_TRUE(sway.commands().empty()) << "sway would have replaced the user's binding";

    EXPECT_TRUE(shortcut.registerHotkey({9, {M::control | M::command}}));
    EXPECT_FALSE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    EXPECT_EQ(sway.commands(), (std::vector<std::string>{bind("Mod4+Ctrl+55"), "unbindcode Mod4+Ctrl+55"}))
        << "a refused registration still drops the shortcut held before";
}

TEST_F(SwayGlobalShortcutTest, RefusesAProgramPathThatSwayOrAShellWouldReadAsMore) {
    // Spaces split the path, semicolons, commas and newlines can end a command, and quotes, $( and
    // backticks mean something to a shell. The last two are not absolute paths.
    for (const char* path : {"/opt/my apps/vellumor", "/tmp/x;exit", "/tmp/x,kill", "/tmp/$(reboot)", "/tmp/'q'",
                             "/tmp/\"q\"", "/tmp/a\nexit", "/tmp/a`id`", "vellumor", ""}) {
        SwayGlobalShortcut shortcut(sway.path(), path);
        EXPECT_FALSE(shortcut.registerHotkey(Hotkey::defaultHotkey())) << path;
    }
    EXPECT_TRUE(sway.commands().empty());
}

TEST_F(SwayGlobalShortcutTest, RefusedWhenSwayRefusesOrDoesNotAnswer) {
    SwayGlobalShortcut shortcut(sway.path(), program);
    sway.setCommandError("Invalid bindcode command");
    EXPECT_FALSE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    sway.setCommandError({});
    sway.setSilent(true);
    EXPECT_FALSE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    // The one command is the bindcode sway rejected. As that registration failed, the next attempt
    // has nothing to unbind either.
    EXPECT_EQ(sway.commands().size(), 1u) << "without its configuration, nothing is bound";
}

TEST_F(SwayGlobalShortcutTest, APressReachesTheCallbackOnlyWhileBound) {
    SwayGlobalShortcut shortcut(sway.path(), program);
    int presses = 0;
    shortcut.setOnPress([&] { ++presses; });
    shortcut.press();
    EXPECT_EQ(presses, 0);
    ASSERT_TRUE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    shortcut.press();
    EXPECT_EQ(presses, 1);
    shortcut.unregister();
    shortcut.press();
    EXPECT_EQ(presses, 1);
}

}  // namespace
}  // namespace vellumor::platform
