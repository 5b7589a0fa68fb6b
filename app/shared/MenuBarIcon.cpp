/*
 * Draws one clipboard shape in 18-point coordinates and renders it at eight pixel sizes for two
 * kinds of icon. paint() holds the shape; render() puts it on a transparent ground and
 * renderTile() on a coloured tile, each scaling the painter first. make() and makeTile() gather
 * the pixmaps into one QIcon.
 */
#include "app/shared/MenuBarIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vellumor::MenuBarIcon {

void paint(QPainter& painter, const QColor& color) {
    // Paired with restore() so that renderTile() gets its own painter settings back.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);

    // The board.
    painter.setPen(QPen(color, 1.5));
    painter.setBrush(Qt::NoBrush);
    // Half the 1.5 pen falls outside the rectangle, so the ink spans 3 to 15 across and 2.5 to
    // 16.75 down.
    painter.drawRoundedRect(QRectF(3.75, 3.25, 10.5, 12.75), 2.2, 2.2);

    // The clip.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(6.25, 1.5, 5.5, 3.5), 1.2, 1.2);

    // Two lines of text.
    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(6.5, 9), QPointF(11.5, 9));
    painter.drawLine(QPointF(6.5, 12.25), QPointF(9.75, 12.25));
    painter.restore();
}

namespace {

QPixmap render(int pixels, const QColor& color, double opacity) {
    QPixmap pixmap(pixels, pixels);
    // A new pixmap holds undefined pixels, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setOpacity(opacity);
    // size is a double, so this is no integer division: 24 pixels give a scale of about 1.33.
    painter.scale(pixels / size, pixels / size);
    paint(painter, color);
    return pixmap;
}

QPixmap renderTile(int pixels, bool paused, bool collecting) {
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(pixels / size, pixels / size);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tileColor(paused));
    painter.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), 4, 4);
    painter.setOpacity(paused ? 0.7 : 1.0);
    paint(painter, Qt::white);
    if (collecting) {
        // An orange dot in the corner: every copy joins the paste queue.
        painter.setOpacity(1.0);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(QColor(0xF5, 0x8A, 0x1F));
        // The circle ends at 17 and half its pen adds 0.5, which meets the tile's edge at 17.5.
        painter.drawEllipse(QRectF(size - 7.5, size - 7.5, 6.5, 6.5));
    }
    return pixmap;
}

}  // namespace

QColor tileColor(bool paused) { return paused ? QColor(0x70, 0x70, 0x70) : QColor(0x5B, 0x6A, 0xE6); }

QIcon makeTile(bool paused, bool collecting) {
    QIcon icon;
    for (int pixels : {16, 18, 22, 24, 32, 36, 48, 64}) icon.addPixmap(renderTile(pixels, paused, collecting));
    return icon;
}

QIcon make(const QColor& color, bool dimmed) {
    QIcon icon;
    for (int pixels : {16, 18, 22, 24, 32, 36, 48, 64}) {
        icon.addPixmap(render(pixels, color, dimmed ? 0.4 : 1.0), QIcon::Normal);
        icon.addPixmap(render(pixels, color, 0.4), QIcon::Disabled);
    }
    return icon;
}

}  // namespace vellumor::MenuBarIcon
