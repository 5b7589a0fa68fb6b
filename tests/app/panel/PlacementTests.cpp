/*
 * Checks the arithmetic that places the panel and its toast, with plain numbers and without
 * opening a window. Expected frames are x, y, width and height, and the panel is 720 × 460 in each
 * of them. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "app/panel/Placement.h"

namespace vellumor {
namespace {

struct FrameCase {
    const char* name;
    PanelPosition position;
    QPoint pointer;
    QRect area;
    QRect expected;
};

TEST(Placement, PanelFrames) {
    const QRect screen(0, 0, 1280, 800);
    // A pointer panel starts 4 right of and below the pointer, then is held 8 inside the area: for
    // {1279, 799} that gives 1280 - 720 - 8 = 552 and 800 - 460 - 8 = 332.
    const FrameCase cases[] = {
        {"below and right of the pointer", PanelPosition::pointer, {100, 120}, screen, {104, 124, 720, 460}},
        {"pointer in the bottom right corner", PanelPosition::pointer, {1279, 799}, screen, {552, 332, 720, 460}},
        {"pointer in the top left corner", PanelPosition::pointer, {0, 0}, screen, {8, 8, 720, 460}},
        // Centred, and its middle raised by 8 % of 900 = 72 above the area's middle (450).
        {"centre of a 1440 × 900 area", PanelPosition::center, {5, 5}, {0, 0, 1440, 900}, {360, 148, 720, 460}},
        {"centre below a top bar", PanelPosition::center, {5, 5}, {0, 30, 1280, 770}, {280, 123, 720, 460}},
        {"centre on a second screen", PanelPosition::center, {0, 0}, {1280, 0, 1920, 1080}, {1880, 224, 720, 460}},
        // Too small: the right and the top edge stay 8 inside.
        {"area smaller than the panel", PanelPosition::pointer, {300, 300}, {0, 0, 600, 400}, {-128, 8, 720, 460}},
        {"centred in a small area", PanelPosition::center, {0, 0}, {0, 0, 600, 400}, {-128, 8, 720, 460}},
    };
    for (const FrameCase& c : cases) EXPECT_EQ(Placement::panelFrame(c.position, c.pointer, c.area), c.expected) << c.name;
}

TEST(Placement, ChoosesTheScreenUnderThePointer) {
    const std::vector<Placement::Screen> screens{
        {{0, 0, 1280, 800}, {0, 30, 1280, 770}},
        {{1280, 0, 1920, 1080}, {1280, 0, 1920, 1040}},
    };
    EXPECT_EQ(Placement::area({1500, 500}, screens, 0), screens[1].available);
    // The point is above the available part, which starts at y 30, yet it counts as on this
    // screen, and that screen wins over the primary one (index 1).
    EXPECT_EQ(Placement::area({10, 10}, screens, 1), screens[0].available);
    EXPECT_EQ(Placement::area({-50, 5000}, screens, 1), screens[1].available) << "outside every screen: the primary";
    EXPECT_EQ(Placement::area({10, 10}, {}, -1), QRect(0, 0, 1440, 900)) << "no screens at all";
}

TEST(Placement, ToastSitsCentredAboveTheBottom) {
    // 14 % of 800 = 112 above the bottom edge.
    EXPECT_EQ(Placement::toastOrigin({200, 40}, {0, 0, 1280, 800}), QPoint(540, 648));
    // The area's own origin counts: x = 1280 + (1000 - 200) / 2 and y = 600 - 70 - 40.
    EXPECT_EQ(Placement::toastOrigin({200, 40}, {1280, 100, 1000, 500}), QPoint(1680, 490));
}

}  // namespace
}  // namespace vellumor
