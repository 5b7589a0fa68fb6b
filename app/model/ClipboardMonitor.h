// Watches the clipboard: at each change the desktop announces, or, where it announces
// none, at a cheap poll of its change count. On a change the capture policy comes first, judged on the
// applications the desktop named when it announced the change; then only what will be
// recorded is read and handed to the model.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "app/platform/Applications.h"
#include "app/platform/Pasteboard.h"

namespace vellumor {

class AppModel;

class ClipboardMonitor final : public QObject {
public:
    static constexpr std::chrono::milliseconds pollInterval{500};

    // Image types read, in order of preference.
    static const std::vector<std::string>& imageTypes();
    // Names the application a copy was really made in, when another program wrote it.
    static constexpr char sourceMarker[] = "org.nspasteboard.source";

    // What is on the clipboard now is taken as seen, so it is never recorded.
    ClipboardMonitor(AppModel& model, platform::Pasteboard& pasteboard, platform::Applications& applications,
                     QObject* parent = nullptr);
    ~ClipboardMonitor() override;

    void start();
    void stop();
    bool isRunning() const { return running_; }
    // Whether the change count is polled: only where the desktop does not announce changes.
    bool isPolling() const { return timer_.isActive(); }

    // Looks at the clipboard once, as a notice or the poll does.
    void check();
    // Takes the clipboard's present change count as seen: our own writes are never looked at.
    void skipCurrentChange() { lastChangeCount_ = pasteboard_.changeCount(); }
    std::int64_t lastChangeCount() const { return lastChangeCount_; }

private:
    void noticed();
    platform::ChangeOrigin originOfChange();
    std::optional<platform::Bytes> readImage(const std::vector<std::string>& types);

    AppModel& model_;
    platform::Pasteboard& pasteboard_;
    platform::Applications& applications_;
    std::int64_t lastChangeCount_ = 0;
    // The application in front at the last notice, and the change count it was for.
    std::pair<std::int64_t, std::optional<platform::RunningApplication>> frontAtNotice_{-1, std::nullopt};
    QTimer timer_;
    bool running_ = false;
};

}  // namespace vellumor
