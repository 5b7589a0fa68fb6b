/*
 * Stacks the four pages in one frame and keeps all but the selected one hidden, so the layout
 * measures that page alone. Clicks on the bar and posted requests end in setTab, which goes
 * through the bar when its index has to change. After a switch or a layout request, fitToTab gives
 * the view the height sizeHint works out. Bar positions double as SettingsTab values, so
 * settingsTabs must list the tabs in the enumeration's order.
 */
#include "app/settings/SettingsView.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QTabBar>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/settings/AboutSettings.h"
#include "app/settings/GeneralSettings.h"
#include "app/settings/HistorySettings.h"
#include "app/settings/PrivacySettings.h"
#include "app/settings/SettingsLook.h"
#include "app/shared/Style.h"
#include "app/shared/Symbols.h"

namespace vellumor {

SettingsView::SettingsView(AppModel& model, platform::Applications& applications, SettingsTab tab, QWidget* parent)
    : QWidget(parent), tab_(tab) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetNoConstraint);

    bar_ = new QTabBar(this);
    bar_->setDrawBase(false);
    bar_->setExpanding(false);
    bar_->setFocusPolicy(Qt::TabFocus);
    bar_->setIconSize(QSize(16, 16));
    for (const SettingsTabInfo& info : settingsTabs)
        bar_->addTab(Symbols::icon(info.symbol, Style::primary(palette()), 16),
                     SettingsLook::text(model.strings()[info.title]));
    auto* barRow = new QHBoxLayout;
    barRow->addStretch();
    barRow->addWidget(bar_);
    barRow->addStretch();
    layout->addLayout(barRow);

    frame_ = new QFrame(this);
    frame_->setFrameShape(QFrame::StyledPanel);
    frame_->setFrameShadow(QFrame::Sunken);
    auto* pages = new QVBoxLayout(frame_);
    pages->setContentsMargins(8, 8, 8, 8);
    general_ = new GeneralSettings(model, frame_);
    history_ = new HistorySettings(model, applications, frame_);
    privacy_ = new PrivacySettings(model, frame_);
    about_ = new AboutSettings(model, applications, frame_);
    for (QWidget* each : {static_cast<QWidget*>(general_), static_cast<QWidget*>(history_),
                          static_cast<QWidget*>(privacy_), static_cast<QWidget*>(about_)}) {
        pages->addWidget(each);
        each->setVisible(false);
    }
    pages->addStretch();
    layout->addWidget(frame_);

    // Connected after the tabs are in, because adding the first one changes the current index
    // while the pages do not exist yet.
    connect(bar_, &QTabBar::currentChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(settingsTabs.size())) setTab(settingsTabs[index].tab);
    });
    // The requests object is static and can outlive the view; with this as context, the connection
    // ends when the view is deleted.
    connect(&SettingsTabRequests::shared(), &SettingsTabRequests::selectTab, this, [this](SettingsTab requested) {
        for (const SettingsTabInfo& info : settingsTabs)
            if (info.tab == requested) return setTab(requested);
        // Anything else is not a tab and changes nothing.
    });
    setFixedWidth(fixedWidth);
    // For a tab other than the first, this runs setTab, which finds tab_ already equal but its
    // page hidden and shows it. The first tab is current already and sends no signal, hence the
    // explicit show.
    bar_->setCurrentIndex(static_cast<int>(tab));
    page(tab)->setVisible(true);
    fitToTab();
}

QWidget* SettingsView::page(SettingsTab tab) const {
    switch (tab) {
    case SettingsTab::general: return general_;
    case SettingsTab::history: return history_;
    case SettingsTab::privacy: return privacy_;
    case SettingsTab::about: return about_;
    }
    return general_;
}

void SettingsView::setTab(SettingsTab tab) {
    if (bar_->currentIndex() != static_cast<int>(tab)) {
        bar_->setCurrentIndex(static_cast<int>(tab));  // comes back here through currentChanged
        return;
    }
    // isVisibleTo asks about the page within this view, so the test also works before the window
    // is shown.
    if (tab == tab_ && page(tab)->isVisibleTo(this)) return;
    // The page that goes away first, so a recording in it ends before the next shows.
    page(tab_)->setVisible(false);
    tab_ = tab;
    page(tab_)->setVisible(true);
    fitToTab();
}

QSize SettingsView::sizeHint() const {
    QLayout* content = layout();
    // Wrapped texts need their height worked out at the width of 540; the plain hint may assume
    // another width.
    const int height =
        content->hasHeightForWidth() ? content->totalHeightForWidth(fixedWidth) : content->totalSizeHint().height();
    return {fixedWidth, height};
}

bool SettingsView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A tab's content changed height (a message appeared under a control).
    if (event->type() == QEvent::LayoutRequest) fitToTab();
    return handled;
}

void SettingsView::fitToTab() {
    layout()->invalidate();
    // A window is pinned to the size, so the user cannot drag it larger or smaller; inside another
    // widget the view just resizes.
    if (isWindow()) setFixedSize(sizeHint());
    else resize(sizeHint());
}

}  // namespace vellumor
