#include "app/platform/x11/X11GlobalShortcut.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t keyV = 9, keyF12 = 111;
constexpr std::int64_t shift = Hotkey::Modifiers::shift, command = Hotkey::Modifiers::command;
// X11 keycode of V and the masks of Shift, Mod2 (Num Lock) and Mod4 (Super) in Xvfb's keymap.
constexpr int x11KeycodeV = 55, shiftMask = 1, numLockMask = 16, superMask = 64;

bool xdotool(const QStringList& arguments) {
    return testing::run("xdotool", arguments).exitCode == 0;
}

class X11GlobalShortcutTest : public ::testing::Test {
protected:
    void SetUp() override {
        shortcut_.setOnPress([this] { ++presses_; });
    }
    // Types a combination and waits until its presses have been handled.
    int pressesAfter(const QStringList& keys) {
        const int before = presses_;
        xdotool(QStringList{"key", "--delay", "20"} + keys);
        testing::waitUntil([&] { return presses_ > before; }, 3s);
        testing::settle();  // a further, unexpected press would arrive by now
        return presses_ - before;
    }
    X11GlobalShortcut shortcut_;
    int presses_ = 0;
};

TEST_F(X11GlobalShortcutTest, ReceivesPressesWhateverTheLockKeys) {
    ASSERT_TRUE(shortcut_.registerHotkey(Hotkey::defaultHotkey()));
    ASSERT_TRUE(shortcut_.registerHotkey(Hotkey::defaultHotkey()));  // the same again: still ours
    EXPECT_EQ(pressesAfter({"super+shift+v"}), 1);
    EXPECT_EQ(pressesAfter({"super+v"}), 0);
    EXPECT_EQ(pressesAfter({"ctrl+shift+v"}), 0);

    for (const char* lock : {"Caps_Lock", "Num_Lock"}) {
        xdotool({"key", lock});  // on
        EXPECT_EQ(pressesAfter({"super+shift+v"}), 1) << lock;
        xdotool({"key", lock});  // off again
    }

    // Held down long enough to repeat, it is still one press.
    const int before = presses_;
    xdotool({"keydown", "super+shift+v"});
    testing::settle(1500ms);
    xdotool({"keyup", "v", "shift", "super"});
    testing::settle();
    EXPECT_EQ(presses_ - before, 1);
    EXPECT_EQ(pressesAfter({"super+shift+v"}), 1);

    // Registering again replaces the shortcut: the old combination does nothing.
    ASSERT_TRUE(shortcut_.registerHotkey({keyF12 - 2 /* F10 */, {command}}));
    EXPECT_EQ(pressesAfter({"super+shift+v"}), 0);
    EXPECT_EQ(pressesAfter({"super+F10"}), 1);
    shortcut_.unregister();
    EXPECT_EQ(pressesAfter({"super+F10"}), 0);
}

TEST_F(X11GlobalShortcutTest, IsRefusedWhenAnotherApplicationHoldsTheCombination) {
    testing::Helper other(VELLUMOR_KEY_GRABBER,
                          {QString::number(x11KeycodeV), QString::number(superMask | shiftMask)}, {}, false);
    ASSERT_EQ(other.line("grabbed"), QByteArray("grabbed"));
    EXPECT_FALSE(shortcut_.registerHotkey(Hotkey::defaultHotkey()));
    // The window manager's own bindings count as taken too.
    EXPECT_FALSE(shortcut_.registerHotkey({keyF12, {command}}));
}

TEST_F(X11GlobalShortcutTest, UndoesAPartlyFailedRegistration) {
    // Another client holds only the Num Lock variant: our registration fails, and the
    // variants we did get are released, so a third client can take the plain one.
    testing::Helper numLockOnly(
        VELLUMOR_KEY_GRABBER,
        {QString::number(x11KeycodeV), QString::number(superMask | shiftMask | numLockMask)}, {}, false);
    ASSERT_EQ(numLockOnly.line("grabbed"), QByteArray("grabbed"));
    EXPECT_FALSE(shortcut_.registerHotkey(Hotkey::defaultHotkey()));
    testing::Helper plain(VELLUMOR_KEY_GRABBER,
                          {QString::number(x11KeycodeV), QString::number(superMask | shiftMask)}, {}, false);
    EXPECT_EQ(plain.line("grabbed", 5s).value_or("nothing"), QByteArray("grabbed"));
    EXPECT_EQ(pressesAfter({"super+shift+v"}), 0);
}

}  // namespace
}  // namespace vellumor::platform
