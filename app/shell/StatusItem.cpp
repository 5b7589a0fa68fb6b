#include "app/shell/StatusItem.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "app/model/AppModel.h"
#include "app/shared/MenuBarIcon.h"

namespace vellumor {

StatusItem::StatusItem(AppModel& model, std::function<void(StatusMenu::Action)> perform,
                       std::function<bool()> collecting, QObject* parent)
    : QObject(parent), model_(model), perform_(std::move(perform)), collecting_(std::move(collecting)), menu_(new QMenu),
      tray_(new QSystemTrayIcon(this)) {
    if (model_.strings().platform == Platform::linuxDesktop) StatusMenu::nameKeysAsLinuxDesktopsDo();
    const std::string_view label = model_.strings()[S::menuBarA11y];
    tray_->setToolTip(QString::fromUtf8(label.data(), qsizetype(label.size())));
    tray_->setContextMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &StatusItem::rebuildMenu);
    // A plain click opens the same menu, as a menu-bar item would.
    connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) menu_->popup(tray_->geometry().bottomLeft());
    });
    rebuildMenu();
    updateIcon();
    tray_->show();
}

StatusItem::~StatusItem() { delete menu_; }

void StatusItem::updateIcon() {
    // Panels show tray icons as drawn, on dark and light backgrounds alike: an icon in the
    // text colour of our palette can be black on black.
    tray_->setIcon(MenuBarIcon::makeTile(model_.settings().isPaused, collecting()));
}

void StatusItem::rebuildMenu() {
    menu_->clear();
    addItems(*menu_, StatusMenu::entries(model_.settings(), model_.history(), collecting()), {});
}

void StatusItem::fillGearMenu(QMenu& menu, bool trayShown, const std::function<void()>& before) {
    addItems(menu, StatusMenu::gearEntries(model_.settings(), model_.history(), collecting(), trayShown), before);
}

void StatusItem::addItems(QMenu& menu, const std::vector<StatusMenu::Entry>& entries,
                          const std::function<void()>& before) {
    bool separatorDue = false;
    for (const StatusMenu::Entry& entry : entries) {
        if (entry.isSeparator) {
            separatorDue = !menu.isEmpty();
            continue;
        }
        if (separatorDue) menu.addSeparator();
        separatorDue = false;
        const std::string_view title = model_.strings()[entry.title];
        QAction* action = menu.addAction(QString::fromUtf8(title.data(), qsizetype(title.size())));
        action->setShortcut(entry.keys);
        // Shown for reference only: the menu's keys must not act while it is closed.
        action->setShortcutContext(Qt::WidgetShortcut);
        action->setEnabled(entry.action.has_value());
        if (entry.checked) {
            action->setCheckable(true);
            action->setChecked(*entry.checked);
        }
        if (entry.action)
            connect(action, &QAction::triggered, this, [this, before, what = *entry.action] {
                if (before) before();
                perform_(what);
            });
    }
}

}  // namespace vellumor
