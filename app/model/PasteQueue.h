// The paste queue: entries waiting to be pasted one per press of "Paste next", in the
// order they were copied. It lives in memory only (it is not history: quitting loses it,
// and nothing of the history), survives the panel, and is emptied by Clear History.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Applications.h"
#include "core/Models.h"

namespace vellumor {

class AppModel;
class ClipboardMonitor;

namespace platform {
class Applications;
class KeySender;
class Pasteboard;
}  // namespace platform

class PasteQueue final : public QObject {
    Q_OBJECT

public:
    // How long a paste is given to be read by the window it went to before the clipboard
    // holds the next entry: a press that comes sooner waits its turn.
    static constexpr std::chrono::milliseconds pasteSettleTime{300};
    // How long the keystroke waits for the shortcut's keys to be let go: while they are
    // held the desktop still gives the keyboard to us.
    static constexpr std::chrono::milliseconds releaseWaitLimit{1500};

    struct Desktop {
        platform::Pasteboard& pasteboard;
        platform::Applications& applications;
        platform::KeySender& keys;
        ClipboardMonitor& monitor;
    };

    PasteQueue(AppModel& model, Desktop desktop, QObject* parent = nullptr);

    // Replaces the queue with these entries, in this order, the first `taken` of them
    // already pasted.
    void start(std::vector<UUID> entries, std::size_t taken = 0);
    // What a press of "Paste next" does: the next entry still in the history goes on the
    // clipboard and is pasted into the window in front; past the end it says so.
    void pasteNext();
    void clear();

    // While collecting, every recorded copy joins the end of the queue.
    void setCollecting(bool collecting);
    bool isCollecting() const { return collecting_; }

    const std::vector<UUID>& entries() const { return entries_; }
    // How many entries have been taken from the queue.
    std::size_t position() const { return position_; }
    bool isFinished() const { return position_ >= entries_.size(); }
    // A paste is under way, or presses wait for it.
    bool isBusy() const { return busy_; }

    // Whether the keys of the shortcut that pressed "Paste next" are still down.
    std::function<bool()> shortcutHeld;
    // A short message to show, in the user's language ("2 of 3", "Queue finished").
    std::function<void(const std::string&)> onNotice;

Q_SIGNALS:
    void changed();

private:
    void pasteOne();
    void sendWhenReleased(std::optional<platform::RunningApplication> pressedIn,
                          std::chrono::steady_clock::time_point deadline);
    void settled();
    void notice(const std::string& text);

    AppModel& model_;
    Desktop desktop_;
    std::vector<UUID> entries_;
    std::size_t position_ = 0;
    bool collecting_ = false;
    bool busy_ = false;
    int waitingPresses_ = 0;
    QTimer settle_;
};

}  // namespace vellumor
