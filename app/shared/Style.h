// The look the windows share: label colour levels and the accent taken from the Qt
// palette, the fixed tints, and fonts sized in the same units as the window layouts.
#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

namespace vellumor::Style {

// Label colour levels over the palette's text colour.
QColor primary(const QPalette& palette);
QColor secondary(const QPalette& palette);
QColor tertiary(const QPalette& palette);
// The user's accent: the palette's highlight.
QColor accent(const QPalette& palette);
QColor withAlpha(QColor color, double alpha);

// Fixed hues used for kinds of entries and warnings.
QColor blue();
QColor teal();
QColor orange();
QColor textTint();

// Named sizes: what the layouts call callout, headline and title-3.
inline constexpr double calloutSize = 12;
inline constexpr double headlineSize = 13;
inline constexpr double title3Size = 15;

// The system font at `size` layout units (one unit is one device-independent pixel).
QFont font(double size, QFont::Weight weight = QFont::Normal);
// The same in the rounded design, where the system has one.
QFont roundedFont(double size, QFont::Weight weight = QFont::Normal);

// A thin scroll bar without arrows, for lists and previews on the card.
QString thinScrollBarStyleSheet();

}  // namespace vellumor::Style
