#include "app/shared/Style.h"

#include <QGuiApplication>
#include <QScreen>

namespace vellumor::Style {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

QColor primary(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::WindowText); }
QColor secondary(const QPalette& palette) { return withAlpha(primary(palette), 0.55); }
QColor tertiary(const QPalette& palette) { return withAlpha(primary(palette), 0.3); }
QColor accent(const QPalette& palette) { return palette.color(QPalette::Active, QPalette::Highlight); }

QColor blue() { return QColor(0, 122, 255); }
QColor teal() { return QColor(48, 176, 199); }
QColor orange() { return QColor(255, 149, 0); }
QColor textTint() { return QColor::fromRgbF(0.43f, 0.37f, 0.8f); }

namespace {
// Fonts are given in points, which Qt scales by the logical resolution; layouts are in
// device-independent pixels. Converting keeps text in proportion to the fixed window sizes.
double pointsPerUnit() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    return 72.0 / (dpi > 0 ? dpi : 96.0);
}
}  // namespace

QFont font(double size, QFont::Weight weight) {
    QFont font = QGuiApplication::font();
    font.setPointSizeF(size * pointsPerUnit());
    font.setWeight(weight);
    return font;
}

QFont roundedFont(double size, QFont::Weight weight) {
    // No rounded face ships with the system fonts; the system font stands in.
    return font(size, weight);
}

QString thinScrollBarStyleSheet() {
    return QStringLiteral(
        "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 1px 2px 0; }"
        "QScrollBar::handle:vertical { background: rgba(128,128,128,0.45); border-radius: 3px; min-height: 24px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }");
}

}  // namespace vellumor::Style
