// Where the panel and the toast go on the screen, as pure functions of the pointer and the
// screens. Coordinates are Qt's: origin at the top left of the desktop, y growing downwards.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <vector>

#include "core/Models.h"

namespace vellumor::Placement {

inline constexpr QSize panelSize{720, 460};
inline constexpr int margin = 8;
// The area used when nothing is known about the screens.
inline constexpr QRect fallbackArea{0, 0, 1440, 900};

struct Screen {
    QRect geometry;   // the whole screen
    QRect available;  // without panels and docks
};

// The available area of the first screen that contains the pointer, else of the primary
// screen, else the fallback area.
QRect area(QPoint pointer, const std::vector<Screen>& screens, int primary);

// The panel's frame in an area: its top left corner 4 right of and 4 below the pointer,
// or centred and raised by 8 % of the area's height; then kept 8 inside the area. When the
// area is too small the right and top edges stay inside.
QRect panelFrame(PanelPosition position, QPoint pointer, const QRect& area);

// The toast's top left corner: centred, its bottom 14 % of the area's height above the
// area's bottom.
QPoint toastOrigin(QSize toastSize, const QRect& area);

// The screens Qt knows, and the primary one's position in the list.
std::vector<Screen> currentScreens(int* primary);

}  // namespace vellumor::Placement
