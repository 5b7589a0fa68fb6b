// The settings window's content: a tab bar over the General, History, Privacy and About
// tabs, 540 wide, as high as the selected tab needs.
#pragma once

#include <QWidget>
#include <array>

#include "app/settings/SettingsTab.h"

class QFrame;
class QTabBar;

namespace vellumor {

class AppModel;
class AboutSettings;
class GeneralSettings;
class HistorySettings;
class PrivacySettings;
namespace platform {
class Applications;
}

class SettingsView final : public QWidget {
public:
    static constexpr int fixedWidth = 540;
    static constexpr int margin = 16;

    SettingsView(AppModel& model, platform::Applications& applications, SettingsTab tab, QWidget* parent = nullptr);

    SettingsTab tab() const { return tab_; }
    void setTab(SettingsTab tab);

    GeneralSettings& general() { return *general_; }
    HistorySettings& history() { return *history_; }
    PrivacySettings& privacy() { return *privacy_; }
    AboutSettings& about() { return *about_; }
    QTabBar& tabBar() { return *bar_; }

    QSize sizeHint() const override;
    // Equal to the hint, so a layout around the view does not squeeze a page below its height.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent* event) override;

private:
    // Falls back to the General page for a value outside the enumeration, so the result is not
    // null.
    QWidget* page(SettingsTab tab) const;
    // Call after a change of page: it sizes the view for what is visible at that moment.
    void fitToTab();

    // The page on show. During a switch the bar's index changes first, and setTab still needs the
    // old value here to hide that page.
    SettingsTab tab_;
    QTabBar* bar_;
    QFrame* frame_;
    GeneralSettings* general_;
    HistorySettings* history_;
    PrivacySettings* privacy_;
    AboutSettings* about_;
};

}  // namespace vellumor
