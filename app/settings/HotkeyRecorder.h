// The control that records a new global shortcut. Idle, it shows the shortcut; recording,
// it takes the next key press anywhere in the application as the new combination. While
// it records, the global shortcut is released (so pressing it reaches the recorder) and
// the editing keys are suspended; both come back however the recording ends.
#pragma once

#include <QObject>
#include <QWidget>
#include <optional>
#include <string>

#include "core/Models.h"

class QKeyEvent;
class QLabel;
class QPushButton;

namespace vellumor {

class AppModel;
class HotkeyCenter;

// The combination a key press stands for: its key's position and the held modifiers
// (Super as command). None for a key without a position (a lone modifier among them).
std::optional<Hotkey> hotkeyFor(const QKeyEvent& event);

class HotkeyRecorder final : public QWidget {
public:
    // Which shortcut it records: the panel's, or "Paste next".
    enum class Purpose { panel, pasteNext };

    explicit HotkeyRecorder(AppModel& model, QWidget* parent = nullptr, Purpose purpose = Purpose::panel);
    ~HotkeyRecorder() override;

    void start();
    void stop();
    void apply(const Hotkey& hotkey);

    bool isRecording() const { return recording_; }
    const std::optional<std::string>& message() const { return message_; }

    QPushButton& mainButton() { return *button_; }
    QPushButton& resetButton() { return *reset_; }
    QLabel& messageLabel() { return *messageLabel_; }

    // The recorder's answer to a key press while recording: always consumed.
    void handleKey(const QKeyEvent& event);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    class Monitor;

    void setMessage(std::optional<std::string> message);
    void refresh();
    void removeMonitor();
    HotkeyCenter& center() const;
    Hotkey current() const;
    Hotkey defaultHotkey() const;
    void save(const Hotkey& hotkey);

    AppModel& model_;
    Purpose purpose_;
    bool recording_ = false;
    std::optional<std::string> message_;
    Monitor* monitor_ = nullptr;
    QPushButton* button_;
    QPushButton* reset_;
    QLabel* messageLabel_;
};

}  // namespace vellumor
