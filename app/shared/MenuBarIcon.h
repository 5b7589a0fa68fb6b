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

}  // namespace vellumor::MenuBarIcon
