/*
 * Computes positions in floating point and rounds once at the end. A caller lists the screens,
 * picks the area under the pointer, and passes that area on to place the panel or the toast; only
 * the listing asks Qt for anything.
 */
#include "app/panel/Placement.h"

#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

namespace vellumor::Placement {

QRect area(QPoint pointer, const std::vector<Screen>& screens, int primary) {
    for (const Screen& screen : screens)
        if (screen.geometry.contains(pointer)) return screen.available;
    // The range check covers both an empty list and the -1 that stands for no primary screen.
    if (primary >= 0 && primary < static_cast<int>(screens.size())) return screens[primary].available;
    return fallbackArea;
}

QRect panelFrame(PanelPosition position, QPoint pointer, const QRect& area) {
    const double width = panelSize.width();
    const double height = panelSize.height();
    const double left = area.x(), top = area.y();
    const double right = left + area.width(), bottom = top + area.height();
    double x = 0, y = 0;
    switch (position) {
    case PanelPosition::pointer:
        x = pointer.x() + 4;
        y = pointer.y() + 4;
        break;
    case PanelPosition::center:
        x = (left + right) / 2 - width / 2;
        // In the fallback area this gives 450 - 230 - 72 = 148.
        y = (top + bottom) / 2 - height / 2 - 0.08 * area.height();
        break;
    }
    // The limit that keeps the right (and top) edge inside is applied last, so it wins.
    x = std::min(std::max(x, left + margin), right - width - margin);
    // In the fallback area a pointer at (1400, 880) asks for (1404, 884) and is held at (712,
    // 432).
    y = std::max(std::min(y, bottom - height - margin), top + margin);
    return QRect(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), panelSize.width(),
                 panelSize.height());
}

QPoint toastOrigin(QSize toastSize, const QRect& area) {
    // A toast of 200 by 40 in the fallback area lands at (620, 734).
    const double x = area.x() + area.width() / 2.0 - toastSize.width() / 2.0;
    const double y = area.y() + area.height() - 0.14 * area.height() - toastSize.height();
    return QPoint(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)));
}

std::vector<Screen> currentScreens(int* primary) {
    std::vector<Screen> screens;
    *primary = -1;
    const QScreen* main = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        // The size before the append is the index this screen is about to get.
        if (screen == main) *primary = static_cast<int>(screens.size());
        screens.push_back({screen->geometry(), screen->availableGeometry()});
    }
    return screens;
}

}  // namespace vellumor::Placement
