/*
 * Draws a rounded card in the palette's window colour and fits the window's outline to it. A card
 * with a parent covers it, takes no mouse input and follows each resize through an event filter.
 * Painting and `applyWindowShape` both ask `compositing`, so a see-through fill goes with an
 * unmasked window and an opaque fill with a masked one.
 */
#include "app/shared/VisualEffectBackground.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include "app/shared/Style.h"

namespace vellumor {

VisualEffectBackground::VisualEffectBackground(Material material, double cornerRadius, QWidget* parent)
    : QWidget(parent), material_(material), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
        // Puts the card beneath the siblings that already exist, so it does not paint over them.
        lower();
    }
}

void VisualEffectBackground::setMaterial(Material material) {
    material_ = material;
    update();
}

void VisualEffectBackground::setCornerRadius(double radius) {
    cornerRadius_ = radius;
    update();
}

QColor VisualEffectBackground::fill(Material material, const QPalette& palette, bool translucent) {
    QColor color = palette.color(QPalette::Active, QPalette::Window);
    if (material == Material::hudWindow) color = color.lighter(103);
    color.setAlphaF(translucent ? (material == Material::popover ? 0.94f : 0.92f) : 1.0f);
    return color;
}

void VisualEffectBackground::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill(material_, palette(), compositing()));
    if (cornerRadius_ > 0) painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
    else painter.drawRect(rect());
}

bool VisualEffectBackground::eventFilter(QObject* watched, QEvent* event) {
    // Returning false below lets the parent handle its own resize as well.
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void VisualEffectBackground::applyWindowShape(QWidget* window, double cornerRadius) {
    if (compositing() || cornerRadius <= 0) {
        window->clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), cornerRadius, cornerRadius);
    // The mask is cut from the window's present size, so a resized window needs another call.
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
}

}  // namespace vellumor
