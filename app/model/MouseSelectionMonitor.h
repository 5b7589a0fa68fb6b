// Records the mouse selection while the settings ask for it: its changes are noted as the
// desktop announces them, and it is read and recorded by the rules of MouseSelection (one
// entry per finished selection), judged like a copy (paused, excluded applications,
// marked content). Only text is recorded. While the setting is off the selection is not
// watched at all: nothing about it is read.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/Applications.h"
#include "app/platform/Pasteboard.h"
#include "core/MouseSelection.h"

namespace vellumor {

class AppModel;

class MouseSelectionMonitor final : public QObject {
public:
    using Clock = MouseSelection::Clock;
    // Makes the desktop's mouse selection, watched from then on; none where there is none.
    using Watch = std::function<std::unique_ptr<platform::Pasteboard>()>;

    MouseSelectionMonitor(AppModel& model, platform::Applications& applications, Watch watch,
                          QObject* parent = nullptr);
    ~MouseSelectionMonitor() override;

    // Follows the setting from now on.
    void start();
    // Whether the selection is being watched now.
    bool isWatching() const { return selection_ != nullptr; }

private:
    void follow();
    void noticed();
    void schedule();
    void act();
    std::optional<ClipboardSnapshot> read();
    void record(std::optional<ClipboardSnapshot> finished);

    AppModel& model_;
    platform::Applications& applications_;
    Watch watch_;
    std::unique_ptr<platform::Pasteboard> selection_;
    MouseSelection rule_;
    std::int64_t lastCount_ = 0;
    // The application in front at the first notice of the changes not yet read, for a
    // desktop that does not name who made a change.
    std::optional<platform::RunningApplication> frontAtNotice_;
    QTimer timer_;
};

}  // namespace vellumor
