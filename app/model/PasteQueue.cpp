#include "app/model/PasteQueue.h"

#include <QPointer>
#include <algorithm>

#include "app/model/AppModel.h"
#include "app/model/ChangeJudgement.h"
#include "app/model/ClipboardMonitor.h"
#include "app/model/PasteService.h"
#include "app/platform/Applications.h"
#include "app/platform/KeySender.h"
#include "app/platform/Pasteboard.h"
#include "core/SeveralEntries.h"

namespace vellumor {

namespace {
constexpr std::chrono::milliseconds releaseRecheckInterval{20};
}

PasteQueue::PasteQueue(AppModel& model, Desktop desktop, QObject* parent)
    : QObject(parent), model_(model), desktop_(desktop) {
    settle_.setSingleShot(true);
    settle_.setInterval(pasteSettleTime);
    connect(&settle_, &QTimer::timeout, this, &PasteQueue::settled);
    connect(&model_, &AppModel::historyCleared, this, &PasteQueue::clear);
    connect(&model_, &AppModel::copyRecorded, this, [this](const UUID& id) {
        if (!collecting_) return;
        entries_.push_back(id);
        Q_EMIT changed();
    });
}

void PasteQueue::start(std::vector<UUID> entries, std::size_t taken) {
    entries_ = std::move(entries);
    position_ = std::min(taken, entries_.size());
    Q_EMIT changed();
}

void PasteQueue::clear() {
    entries_.clear();
    position_ = 0;
    waitingPresses_ = 0;
    Q_EMIT changed();
}

void PasteQueue::setCollecting(bool collecting) {
    if (collecting == collecting_) return;
    collecting_ = collecting;
    // A new collection starts from nothing; one that ends keeps what it gathered.
    if (collecting) {
        entries_.clear();
        position_ = 0;
    }
    Q_EMIT changed();
}

void PasteQueue::pasteNext() {
    // A press while a paste is under way waits for it, so that each entry is pasted once
    // and in order however fast the presses come.
    if (busy_) {
        ++waitingPresses_;
        return;
    }
    pasteOne();
}

void PasteQueue::pasteOne() {
    const Strings& strings = model_.strings();
    if (entries_.empty()) return notice(std::string(strings[S::queueEmpty]));
    // An entry deleted since it was queued is passed over: deleted means deleted.
    const std::optional<std::size_t> next = SeveralEntries::nextPresent(entries_, position_, [this](const UUID& id) {
        return model_.engine().history().find(id) != nullptr;
    });
    if (!next) {
        position_ = entries_.size();
        Q_EMIT changed();
        return notice(std::string(strings[S::queueFinished]));
    }
    const std::optional<ClipItem> item = model_.engine().history().item(entries_[*next]);
    // Taken before the notice shows: where a desktop can only show it as a window, that
    // window may take the focus from the application in front as it appears.
    std::optional<platform::RunningApplication> front = desktop_.applications.frontmost();
    position_ = *next + 1;
    Q_EMIT changed();
    PasteService::write(*item, model_.engine(), false, desktop_.pasteboard);
    desktop_.monitor.skipCurrentChange();

    const int shown = static_cast<int>(*next + 1);
    const int total = static_cast<int>(entries_.size());
    if (!desktop_.keys.isTrusted() || !model_.accessibilityTrusted())
        return notice(strings.format(S::queueProgressCopied, {shown, total}));
    notice(strings.format(S::queueProgress, {shown, total}));
    busy_ = true;
    sendWhenReleased(std::move(front), std::chrono::steady_clock::now() + releaseWaitLimit);
}

// The paste goes to whatever window is in front, an excluded application's too: the
// excluded list decides what is recorded from a window, not what may be pasted into it.
void PasteQueue::sendWhenReleased(std::optional<platform::RunningApplication> pressedIn,
                                  std::chrono::steady_clock::time_point deadline) {
    const auto later = [this, &pressedIn, deadline] {
        QPointer<PasteQueue> weak(this);
        QTimer::singleShot(releaseRecheckInterval, this, [weak, pressedIn, deadline] {
            if (weak) weak->sendWhenReleased(pressedIn, deadline);
        });
    };
    const bool inTime = std::chrono::steady_clock::now() < deadline;
    if (shortcutHeld && shortcutHeld() && inTime) return later();
    const std::optional<platform::RunningApplication> front = desktop_.applications.frontmost();
    // A window of ours that took the focus since the press (the notice) gives it back.
    if (inTime && pressedIn && !ChangeJudgement::isThisProgram(pressedIn) && ChangeJudgement::isThisProgram(front)) {
        desktop_.applications.activate(*pressedIn);
        return later();
    }
    PasteService::sendPaste(desktop_.keys, PasteService::pasteShortcut(front, desktop_.applications));
    settle_.start();
}

void PasteQueue::settled() {
    busy_ = false;
    if (waitingPresses_ == 0) return;
    --waitingPresses_;
    pasteNext();
}

void PasteQueue::notice(const std::string& text) {
    if (onNotice) onNotice(text);
}

}  // namespace vellumor
