// The tray icon, the application's one permanent piece of interface, and its menu.
#pragma once

#include <QObject>
#include <functional>
#include <vector>

#include "app/shell/StatusMenu.h"

class QMenu;
class QSystemTrayIcon;

namespace vellumor {

class AppModel;

class StatusItem final : public QObject {
public:
    // `collecting`: whether copies join the paste queue now.
    StatusItem(AppModel& model, std::function<void(StatusMenu::Action)> perform, std::function<bool()> collecting = {},
               QObject* parent = nullptr);
    ~StatusItem() override;

    // The icon looks disabled exactly while recording is paused, and has a dot while
    // copies are collected.
    void updateIcon();
    // Fills the menu from the model's settings and history, as before it opens.
    void rebuildMenu();
    // The panel's gear menu (whole when no tray shows ours); `before` runs before an
    // item's action.
    void fillGearMenu(QMenu& menu, bool trayShown, const std::function<void()>& before);

    QSystemTrayIcon& trayIcon() { return *tray_; }
    QMenu& menu() { return *menu_; }

private:
    void addItems(QMenu& menu, const std::vector<StatusMenu::Entry>& entries, const std::function<void()>& before);
    bool collecting() const { return collecting_ && collecting_(); }

    AppModel& model_;
    std::function<void(StatusMenu::Action)> perform_;
    std::function<bool()> collecting_;
    QMenu* menu_;
    QSystemTrayIcon* tray_;
};

}  // namespace vellumor
