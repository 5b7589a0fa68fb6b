// Icons named by symbol ("magnifyingglass", "pin.fill", "doc.on.clipboard", ...): each name
// maps once to a freedesktop icon-theme name, and every name has a drawing of our own for
// desktops whose theme lacks it (or that have no theme at all). Symbols are drawn in one
// colour, like text.
#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSizeF>
#include <string_view>
#include <vector>

class QPainter;

namespace vellumor::Symbols {

struct Symbol {
    std::string_view name;       // the symbol's name
    std::string_view themeName;  // the freedesktop icon name; empty when none fits
    std::string_view svg;        // our own drawing, 16 × 16, black on transparent
};

// Every symbol the windows use.
const std::vector<Symbol>& all();
bool exists(std::string_view name);

// The symbol in `color`, `size` device-independent pixels square, at the given pixel ratio.
// An unknown name draws nothing.
QPixmap pixmap(std::string_view name, double size, const QColor& color, double devicePixelRatio = 1);
// Paints the symbol centred in `rect`.
void paint(QPainter& painter, std::string_view name, const QRectF& rect, const QColor& color);
// The symbol as an icon in one colour (for buttons and menus).
QIcon icon(std::string_view name, const QColor& color, double size = 16);

// Whether the drawing came from the icon theme (false: our own).
bool fromTheme(std::string_view name);

}  // namespace vellumor::Symbols
