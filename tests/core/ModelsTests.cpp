#include "core/Models.h"

#include <gtest/gtest.h>

using namespace vellumor;

TEST(Models, DefaultShortcutIsShiftCommandV) {
    EXPECT_EQ(Hotkey::defaultHotkey().keyCode, 9u);
    EXPECT_EQ(Hotkey::defaultHotkey().modifiers.rawValue, 12);
}
