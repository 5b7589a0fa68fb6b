// The settings window as the pictures show it, opened on a tab.
#pragma once

#include <QWidget>
#include <memory>

namespace vellumor {
class AppModel;
}

namespace vellumor::SettingsPicture {

// The settings window's content on its Privacy tab.
std::unique_ptr<QWidget> privacyTab(AppModel& model);
// The General tab: the shortcuts, Paste next among them, and the merge separator.
std::unique_ptr<QWidget> generalTab(AppModel& model);

}  // namespace vellumor::SettingsPicture
