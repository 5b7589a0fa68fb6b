// The General tab: opening at login, the shortcut, where the panel opens, and whether
// Vellumor can paste for the user.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vellumor {

class AppModel;
class HotkeyRecorder;

class GeneralSettings final : public QWidget {
public:
    explicit GeneralSettings(AppModel& model, QWidget* parent = nullptr);

    HotkeyRecorder& recorder() { return *recorder_; }
    QCheckBox& launchAtLogin() { return *launchAtLogin_; }
    QLabel& launchError() { return *launchError_; }
    QRadioButton& pointer() { return *pointer_; }
    QRadioButton& center() { return *center_; }
    QWidget& accessibilityOn() { return *accessibilityOn_; }
    QWidget& accessibilityOff() { return *accessibilityOff_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    AppModel& model_;
    QCheckBox* launchAtLogin_;
    QLabel* launchError_;
    HotkeyRecorder* recorder_;
    QRadioButton* pointer_;
    QRadioButton* center_;
    QWidget* accessibilityOn_;
    QWidget* accessibilityOff_;
};

}  // namespace vellumor
