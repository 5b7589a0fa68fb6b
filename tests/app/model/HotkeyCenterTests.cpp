/*
 * Drives HotkeyCenter through a headless backend whose presses the test fires by hand. The center
 * owns the backend, so the test keeps a plain reference to it, good only while the center lives. A
 * press reaches onPress later, through the event loop, so the test waits before it expects a new
 * count.
 */
#include "app/model/HotkeyCenter.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "app/platform/headless/HeadlessGlobalShortcut.h"

namespace vellumor {
namespace {

const Hotkey optionSpace{49, {Hotkey::Modifiers::option | Hotkey::Modifiers::command}};

TEST(HotkeyCenterTest, HoldsOneShortcutAndDeliversPressesLaterOnTheMainThread) {
    auto backend = std::make_unique<platform::HeadlessGlobalShortcut>();
    auto& shortcut = *backend;
    HotkeyCenter center(std::move(backend));
    int presses = 0;
    center.onPress = [&] { ++presses; };

    EXPECT_TRUE(center.registerHotkey(Hotkey::defaultHotkey()));
    EXPECT_TRUE(center.registerHotkey(Hotkey::defaultHotkey())) << "registering again replaces the first";
    shortcut.press(Hotkey::defaultHotkey());
    EXPECT_EQ(presses, 0) << "a press is queued, not handled inside the key event";
    ASSERT_TRUE(testing::waitUntil([&] { return presses == 1; }));

    EXPECT_TRUE(center.registerHotkey(optionSpace));
    // Only the second press may count, taking presses from 1 to 2; settling gives a wrong third
    // one time to arrive.
    shortcut.press(Hotkey::defaultHotkey());
    shortcut.press(optionSpace);
    testing::settle(std::chrono::milliseconds(50));
    EXPECT_EQ(presses, 2) << "the old shortcut no longer works";

    // From here the backend refuses this combination, while optionSpace is still held.
    shortcut.taken.push_back(Hotkey::defaultHotkey());
    EXPECT_FALSE(center.registerHotkey(Hotkey::defaultHotkey()));
    EXPECT_FALSE(center.isRegistered());
    EXPECT_EQ(shortcut.registered(), std::nullopt) << "a refusal leaves no shortcut at all";

    center.onPress = nullptr;
    EXPECT_TRUE(center.registerHotkey(optionSpace));
    shortcut.press(optionSpace);  // nobody listens: nothing happens
    testing::settle(std::chrono::milliseconds(50));
    center.unregister();
    EXPECT_EQ(shortcut.registered(), std::nullopt);
}

}  // namespace
}  // namespace vellumor
