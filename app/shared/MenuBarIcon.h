// The tray icon: a clipboard with two lines of text, drawn from its outline so it stays
// sharp at every size and scale.
#pragma once

#include <QColor>
#include <QIcon>

class QPainter;

namespace vellumor::MenuBarIcon {

// The edge of the drawing, in points.
inline constexpr double size = 18;

// Draws the icon into an 18 × 18 point square at the painter's origin.
void paint(QPainter& painter, const QColor& color);

// The icon in one colour, rendered at the usual tray sizes; its disabled form is dimmed.
// A dimmed icon is dimmed in every form: the tray shows it while recording is paused.
QIcon make(const QColor& color, bool dimmed = false);

// The tile behind the drawing in the tray: the application's colour, or grey while
// recording is paused. Both are of middle lightness, so they stand out from a black
// panel and a white one alike.
QColor tileColor(bool paused);

// The tray icon of Linux panels, which show an icon as it is drawn whatever their own
// colour: the drawing in white on a rounded tile. Paused, the tile is grey and the
// drawing faint. Collecting copies for the paste queue adds a dot in the corner.
QIcon makeTile(bool paused, bool collecting = false);

}  // namespace vellumor::MenuBarIcon
