#include "app/model/MouseSelectionMonitor.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/model/AppModel.h"
#include "app/model/ChangeJudgement.h"
#include "app/platform/PasteboardTypes.h"
#include "core/Text.h"

namespace vellumor {

MouseSelectionMonitor::MouseSelectionMonitor(AppModel& model, platform::Applications& applications, Watch watch,
                                             QObject* parent)
    : QObject(parent), model_(model), applications_(applications), watch_(std::move(watch)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &MouseSelectionMonitor::act);
}

MouseSelectionMonitor::~MouseSelectionMonitor() {
    if (selection_) selection_->setOnChange({});
}

void MouseSelectionMonitor::start() {
    connect(&model_, &AppModel::settingsChanged, this, &MouseSelectionMonitor::follow);
    follow();
}

void MouseSelectionMonitor::follow() {
    const bool wanted = model_.settings().recordsMouseSelections;
    if (wanted == isWatching()) return;
    if (!wanted) {
        // Off: the selection is let go of, and what was held unrecorded is forgotten.
        selection_->setOnChange({});
        selection_.reset();
        timer_.stop();
        rule_ = MouseSelection{};
        return;
    }
    selection_ = watch_ ? watch_() : nullptr;
    // A selection that announces nothing would have to be polled; none of ours does.
    if (selection_ && !selection_->announcesChanges()) selection_.reset();
    if (!selection_) return;
    // What is selected now is taken as seen. Its owners are not asked ahead for what they
    // offer (setChangesWanted): a drag would ask at every step.
    lastCount_ = selection_->changeCount();
    selection_->setOnChange([this] { noticed(); });
}

void MouseSelectionMonitor::noticed() {
    // Each change costs this and no more: the selection is read once it rests. A timer
    // set for later (the end of a held selection's time to grow) is brought forward, or a
    // drag that paused and went on would be read too late to count as the same selection.
    if (!rule_.changePending() && !selection_->changeOrigin()) frontAtNotice_ = applications_.frontmost();
    rule_.changed(Clock::now());
    if (!timer_.isActive() || timer_.remainingTimeAsDuration() > MouseSelection::restTime) schedule();
}

void MouseSelectionMonitor::schedule() {
    const auto deadline = rule_.deadline();
    if (!deadline) return timer_.stop();
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
    timer_.start(std::max<std::chrono::milliseconds>(wait, std::chrono::milliseconds(0)));
}

void MouseSelectionMonitor::act() {
    if (!selection_) return;
    const auto now = Clock::now();
    switch (rule_.due(now)) {
    case MouseSelection::Due::nothing: break;
    case MouseSelection::Due::read: record(rule_.read(read(), now)); break;
    case MouseSelection::Due::record: record(rule_.finish()); break;
    }
    schedule();
}

std::optional<ClipboardSnapshot> MouseSelectionMonitor::read() {
    const std::int64_t count = selection_->changeCount();
    if (count == lastCount_) return std::nullopt;
    lastCount_ = count;
    const auto announced = selection_->changeOrigin();
    const platform::ChangeOrigin origin = announced ? *announced : platform::ChangeOrigin{std::nullopt, frontAtNotice_};
    frontAtNotice_.reset();
    // Text selected in one of our own windows (the search field) is not the user's work.
    if (ChangeJudgement::isThisProgram(origin.front)) return std::nullopt;
    std::optional<ClipboardSnapshot> selection = ChangeJudgement::admit(model_.settings(), origin, *selection_);
    if (!selection) return std::nullopt;
    const auto& types = selection->types;
    if (std::find(types.begin(), types.end(), platform::PasteboardTypes::string) == types.end()) return std::nullopt;
    selection->string = selection_->string(platform::PasteboardTypes::string);
    if (!selection->string || Text::trimmed(*selection->string).empty()) return std::nullopt;
    if (!selection_->isChangeCurrent()) return std::nullopt;
    // Only its text: a selection in a rich editor also offers its styled forms.
    selection->types = {platform::PasteboardTypes::string};
    return selection;
}

void MouseSelectionMonitor::record(std::optional<ClipboardSnapshot> finished) {
    // Held a moment before it is recorded: a pause taken meanwhile counts.
    if (!finished || model_.settings().isPaused) return;
    model_.record(std::move(*finished));
}

}  // namespace vellumor
