// The General tab: opening at login, the shortcut, where the panel opens, whether
// Vellumor can paste for the user, and whether the mouse selection is recorded.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace vellumor {

namespace SettingsLook {
class Form;
}
class AppModel;
class HotkeyRecorder;

class GeneralSettings final : public QWidget {
public:
    explicit GeneralSettings(AppModel& model, QWidget* parent = nullptr);

    HotkeyRecorder& recorder() { return *recorder_; }
    HotkeyRecorder& pasteNextRecorder() { return *pasteNextRecorder_; }
    QComboBox& mergeSeparator() { return *mergeSeparator_; }
    QCheckBox& launchAtLogin() { return *launchAtLogin_; }
    QLabel& launchError() { return *launchError_; }
    QRadioButton& pointer() { return *pointer_; }
    QRadioButton& center() { return *center_; }
    QWidget& accessibilityOn() { return *accessibilityOn_; }
    QWidget& accessibilityOff() { return *accessibilityOff_; }
    QCheckBox& recordsMouseSelections() { return *mouseSelections_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // "Paste next" and what merged entries are joined with.
    void addSeveralEntriesRows(SettingsLook::Form& form);
    void refreshSeveralEntries();

    AppModel& model_;
    QCheckBox* launchAtLogin_;
    QLabel* launchError_;
    HotkeyRecorder* recorder_;
    QRadioButton* pointer_;
    QRadioButton* center_;
    QWidget* accessibilityOn_;
    QWidget* accessibilityOff_;
    HotkeyRecorder* pasteNextRecorder_ = nullptr;
    QComboBox* mergeSeparator_ = nullptr;
    QCheckBox* mouseSelections_;
};

}  // namespace vellumor
