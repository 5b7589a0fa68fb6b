#include "app/panel/Toast.h"

#include <QAccessible>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <cmath>

#include "app/panel/PanelWidgets.h"
#include "app/panel/Placement.h"
#include "app/platform/Overlay.h"
#include "app/shared/Style.h"
#include "app/shared/VisualEffectBackground.h"

namespace vellumor {
namespace {

// Wayland windows have no opacity of their own: the plugin says so at each step of a fade.
bool windowsFade() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

}  // namespace

Toast& Toast::instance() {
    // Never deleted, so no widget destructor runs during static teardown, when the application
    // object may be gone.
    static Toast* toast = new Toast;  // reused for the life of the process
    return *toast;
}

void Toast::show(const QString& text) { instance().present(text); }

Toast::Toast()
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint),
      fade_(this),
      overlay_(platform::makeOverlay()) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    new VisualEffectBackground(VisualEffectBackground::Material::hudWindow, 12, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(8);
    // A window system may make the card wider than its text (a minimum window width): the
    // text then stays in the middle.
    layout->addStretch(1);
    layout->addWidget(new SymbolView("doc.on.clipboard", 14, Style::secondary(palette()), this), 0, Qt::AlignVCenter);
    label_ = new ElidedLabel(Qt::ElideRight, this);
    label_->setFont(Style::font(13, QFont::Medium));
    label_->setMaximumWidth(maxTextWidth);
    layout->addWidget(label_, 0, Qt::AlignVCenter);
    layout->addStretch(1);

    hideWork_.setSingleShot(true);
    hideWork_.setInterval(visibleTime);
    connect(&hideWork_, &QTimer::timeout, this, &Toast::fadeAway);
    fade_.setDuration(static_cast<int>(fadeTime.count()));
    fade_.setStartValue(1.0);
    fade_.setEndValue(0.0);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& opacity) {
        if (overlayFades_) return;
        if (onOverlay_) showOnOverlay(opacity.toDouble());
        else setWindowOpacity(opacity.toDouble());
    });
    // Stopped early only by a new notice, which shows itself.
    connect(&fade_, &QVariantAnimation::finished, this, &Toast::vanish);
}

Toast::~Toast() = default;

void Toast::fadeAway() {
    if (onOverlay_) overlayFades_ = overlay_->fadeOut(fadeTime);
    else if (!windowsFade()) return hide();
    // An overlay that fades by itself is counted as showing until it is done.
    fade_.start();
}

void Toast::vanish() {
    if (!overlay_) return hide();
    // One that faded by itself has hidden the picture already.
    if (onOverlay_ && !overlayFades_) overlay_->hide();
    onOverlay_ = false;
    overlayFades_ = false;
}

// The toast as a picture, drawn as its window would be, at the screen's scale.
void Toast::showOnOverlay(double opacity) {
    const int scale = std::max(1, static_cast<int>(std::ceil(devicePixelRatioF())));
    QImage card(size() * scale, QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(scale);
    card.fill(Qt::transparent);
    render(&card, QPoint(), QRegion(), QWidget::DrawChildren);
    if (opacity < 1.0) {
        QImage faded(card.size(), QImage::Format_ARGB32_Premultiplied);
        faded.setDevicePixelRatio(scale);
        faded.fill(Qt::transparent);
        QPainter painter(&faded);
        painter.setOpacity(std::clamp(opacity, 0.0, 1.0));
        painter.drawImage(QPoint(), card);
        painter.end();
        card = faded;
    }
    overlay_->show(card, overlayGap_);
}

QString Toast::text() const { return label_->text(); }

void Toast::present(const QString& text) {
    hideWork_.stop();
    fade_.stop();
    overlayFades_ = false;
    label_->setText(text);
    // Showing a window polishes it and lays it out; a toast drawn as a picture never is shown.
    if (overlay_) {
        ensurePolished();
        layout()->activate();
    }
    adjustSize();
    int primary = -1;
    const QRect area = Placement::area(QCursor::pos(), Placement::currentScreens(&primary), primary);
    const QPoint origin = Placement::toastOrigin(size(), area);
    if (windowsFade()) setWindowOpacity(1.0);
    if (overlay_) {
        overlayGap_ = area.y() + area.height() - (origin.y() + height());
        onOverlay_ = true;
        showOnOverlay(1.0);
    } else {
        move(origin);
        VisualEffectBackground::applyWindowShape(this, 12);
        QWidget::show();
        raise();
    }
    // Screen readers speak an alert at once.
    setAccessibleName(text);
    QAccessibleEvent alert(this, QAccessible::Alert);
    QAccessible::updateAccessibility(&alert);
    hideWork_.start();
}

}  // namespace vellumor
