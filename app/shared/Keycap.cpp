/*
 * Draws a short text inside a rounded outline and sizes itself to fit: sizeHint() measures the
 * stored text with the same font that paintEvent() draws it in.
 */
#include "app/shared/Keycap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

#include "app/shared/Style.h"

namespace vellumor {

Keycap::Keycap(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setFont(Style::roundedFont(10.5, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text_);
}

void Keycap::setText(const QString& text) {
    if (text == text_) return;
    text_ = text;
    setAccessibleName(text_);
    // The new text may need another width, so the layout has to ask for sizeHint() again; update()
    // repaints even when the size stays the same.
    updateGeometry();
    update();
}

QSize Keycap::sizeHint() const {
    const QFontMetricsF metrics(font());
    // A text 7 wide needs 7 + 9 = 16 and gets the minimum of 18; one 20 wide gets 29.
    const double width = std::max(minimumWidth, metrics.horizontalAdvance(text_) + 2 * horizontalMargin);
    const double height = std::max(minimumHeight, metrics.height());
    return QSize(static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height)));
}

void Keycap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = Style::primary(palette());
    // The stroke sits inside the edge.
    const QRectF cap = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setPen(QPen(Style::withAlpha(primary, 0.12), 0.5));
    painter.setBrush(Style::withAlpha(primary, 0.07));
    painter.drawRoundedRect(cap, 4, 4);
    painter.setPen(Style::secondary(palette()));
    painter.setFont(font());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text_);
}

}  // namespace vellumor
