// The translucent rounded card behind floating windows. With a compositor the window's
// alpha shows the desktop through; without one the card is opaque and the window is cut
// to the rounded shape with a mask.
#pragma once

#include <QWidget>

namespace vellumor {

class VisualEffectBackground final : public QWidget {
public:
    enum class Material { popover, hudWindow };

    VisualEffectBackground(Material material, double cornerRadius, QWidget* parent = nullptr);

    void setMaterial(Material material);
    void setCornerRadius(double radius);
    Material material() const { return material_; }
    double cornerRadius() const { return cornerRadius_; }
    // Whether the contents are clipped to the rounded shape: only with a radius.
    bool clips() const { return cornerRadius_ > 0; }

    // The fill of a material on this palette, translucent when the desktop can show it.
    static QColor fill(Material material, const QPalette& palette, bool translucent);
    // Whether windows with alpha are composited on this desktop.
    static bool compositing();
    // Cuts a top-level window to a rounded rectangle when there is no compositor.
    static void applyWindowShape(QWidget* window, double cornerRadius);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Material material_;
    double cornerRadius_;
};

}  // namespace vellumor
