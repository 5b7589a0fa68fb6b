/*
 * Builds the welcome window once in the constructor and afterwards changes only what depends on
 * the model: refresh() rewrites the body text and swaps the two access notes, first at the end of
 * construction and then on either of two model signals. A changed text or visibility makes the
 * layout ask for a new size, and event() answers with sizeHint(), so the width stays fixed while
 * the height follows the content. A press of the button ends in the onDone callback; the view does
 * not close itself.
 */
#include "app/settings/WelcomeView.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/Style.h"
#include "core/Hotkey.h"

namespace vellumor {

using SettingsLook::Tone;
using SettingsLook::text;

WelcomeView::WelcomeView(AppModel& model, std::function<void()> onDone, QWidget* parent)
    : QWidget(parent), model_(model), onDone_(std::move(onDone)) {
    const Strings& strings = model.strings();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);
    // The layout must not impose size limits of its own: setFixedWidth() and event() decide the
    // size.
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    auto* icon = new QLabel(this);
    // At ratio 2 this asks for up to 112 × 112 pixels; the fixed label size and scaled contents
    // fit whatever the icon supplies into 56 × 56.
    icon->setPixmap(SettingsLook::applicationIcon().pixmap(QSize(56, 56), 2.0));
    icon->setFixedSize(56, 56);
    icon->setScaledContents(true);
    header->addWidget(icon, 0, Qt::AlignVCenter);
    QLabel* title = SettingsLook::label(text(strings[S::welcomeTitle]), SettingsLook::title2Size);
    title->setFont(Style::font(SettingsLook::title2Size, QFont::DemiBold));
    header->addWidget(title, 1, Qt::AlignVCenter);
    layout->addLayout(header);

    body_ = SettingsLook::label({}, SettingsLook::bodySize, Tone::primary, true, this);
    layout->addWidget(body_);
    layout->addWidget(SettingsLook::symbolLabel("lock.shield", text(strings[S::welcomePrivacy]), SettingsLook::bodySize,
                                                Tone::secondary, true));

    auto* box = new QGroupBox(this);
    auto* inside = new QVBoxLayout(box);
    inside->setContentsMargins(6 + 6, 6 + 6, 6 + 6, 6 + 6);
    inside->setSpacing(8);
    QLabel* boxTitle = SettingsLook::label(text(strings[S::welcomeAccessibilityTitle]), Style::headlineSize);
    boxTitle->setFont(Style::font(Style::headlineSize, QFont::DemiBold));
    inside->addWidget(boxTitle);
    inside->addWidget(SettingsLook::label(text(strings[S::welcomeAccessibilityBody]), Style::calloutSize,
                                          Tone::secondary, true));
    granted_ = SettingsLook::symbolLabel("checkmark.circle.fill", text(strings[S::accessibilityGranted]),
                                         Style::calloutSize, Tone::green, true);
    inside->addWidget(granted_);
    // Where the desktop lets nobody type for us there is nothing to allow: the entry is copied.
    copyOnly_ = SettingsLook::label(text(strings[S::accessibilityOff]), Style::calloutSize, Tone::secondary, true);
    inside->addWidget(copyOnly_);
    layout->addWidget(box);

    auto* footer = new QHBoxLayout;
    footer->addStretch();
    start_ = new QPushButton(text(strings[S::welcomeStart]), this);
    start_->setFont(Style::font(SettingsLook::bodySize));
    start_->setDefault(true);
    footer->addWidget(start_);
    layout->addLayout(footer);
    connect(start_, &QPushButton::clicked, this, [this] {
        if (onDone_) onDone_();
    });
    // Focus given to the view lands on the button.
    setFocusProxy(start_);

    connect(&model_, &AppModel::settingsChanged, this, &WelcomeView::refresh);
    connect(&model_, &AppModel::accessibilityTrustedChanged, this, &WelcomeView::refresh);
    setFixedWidth(fixedWidth);
    // Has to come after every widget exists, since refresh() dereferences body_, granted_ and
    // copyOnly_.
    refresh();
}

void WelcomeView::refresh() {
    const Strings& strings = model_.strings();
    body_->setText(text(strings.format(S::welcomeBody, {displayString(model_.settings().hotkey, strings.platform)})));
    const bool trusted = model_.accessibilityTrusted();
    // Exactly one of the two notes shows at a time.
    granted_->setVisible(trusted);
    copyOnly_->setVisible(!trusted);
}

QSize WelcomeView::sizeHint() const {
    QLayout* content = layout();
    // Wrapped text grows taller as it gets narrower, so the height is asked for at the fixed
    // width; the layout's plain hint could assume another width.
    const int height =
        content->hasHeightForWidth() ? content->totalHeightForWidth(fixedWidth) : content->totalSizeHint().height();
    return {fixedWidth, height};
}

bool WelcomeView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    if (event->type() == QEvent::LayoutRequest) {
        // As a window the fixed size also stops the user from stretching it; inside a parent a
        // resize leaves the height limits alone.
        if (isWindow()) setFixedSize(sizeHint());
        else resize(sizeHint());
    }
    return handled;
}

// Qt marks the keypad's Enter with KeypadModifier, so that bit is masked out before the test.
// Shift+Return or Ctrl+Return still goes to QWidget.
void WelcomeView::keyPressEvent(QKeyEvent* event) {
    // "Get Started" is the default button: Return presses it wherever the focus is.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        start_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace vellumor
