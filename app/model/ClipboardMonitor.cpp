#include "app/model/ClipboardMonitor.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/model/AppModel.h"
#include "app/model/ChangeJudgement.h"
#include "app/platform/PasteboardTypes.h"
#include "core/Privacy.h"
#include "core/Text.h"

namespace vellumor {
namespace {

bool contains(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

}  // namespace

const std::vector<std::string>& ClipboardMonitor::imageTypes() {
    using namespace platform::PasteboardTypes;
    static const std::vector<std::string> types{png, tiff, jpeg, heic, gif, webp};
    return types;
}

ClipboardMonitor::ClipboardMonitor(AppModel& model, platform::Pasteboard& pasteboard,
                                   platform::Applications& applications, QObject* parent)
    : QObject(parent), model_(model), pasteboard_(pasteboard), applications_(applications) {
    lastChangeCount_ = pasteboard_.changeCount();
    timer_.setInterval(pollInterval);
    timer_.setTimerType(Qt::CoarseTimer);
    connect(&timer_, &QTimer::timeout, this, &ClipboardMonitor::check);
    connect(&model_, &AppModel::settingsChanged, this, [this] {
        if (running_) pasteboard_.setChangesWanted(!model_.settings().isPaused);
    });
}

ClipboardMonitor::~ClipboardMonitor() {
    pasteboard_.setChangesWanted(false);
    pasteboard_.setOnChange({});
}

void ClipboardMonitor::start() {
    if (running_) return;
    running_ = true;
    // Each announced change is read at once, so every copy is recorded; only a desktop
    // that announces nothing is polled, as nothing else would wake the program then.
    pasteboard_.setOnChange([this] {
        if (!running_) return;
        noticed();
        check();
    });
    pasteboard_.setChangesWanted(!model_.settings().isPaused);
    if (!pasteboard_.announcesChanges()) timer_.start();
}

void ClipboardMonitor::stop() {
    running_ = false;
    timer_.stop();
    pasteboard_.setChangesWanted(false);
    pasteboard_.setOnChange({});
}

void ClipboardMonitor::check() {
    const std::int64_t count = pasteboard_.changeCount();
    if (count == lastChangeCount_) return;
    lastChangeCount_ = count;

    // While paused nothing is asked, not even who is in front.
    if (model_.settings().isPaused) return;
    std::optional<ClipboardSnapshot> admitted = ChangeJudgement::admit(model_.settings(), originOfChange(), pasteboard_);
    if (!admitted) return;
    ClipboardSnapshot snapshot = std::move(*admitted);
    const std::vector<std::string> types = snapshot.types;

    if (contains(types, sourceMarker)) {
        const std::optional<std::string> source = pasteboard_.string(sourceMarker);
        if (source && !source->empty()) {
            if (CapturePolicy::isExcluded(source, model_.settings().excludedApps)) return;
            const auto running = applications_.running(*source);
            snapshot.sourceBundleID = source;
            snapshot.sourceAppName = running ? running->name : std::nullopt;
        }
    }

    if (contains(types, platform::PasteboardTypes::fileURL)) snapshot.fileURLs = pasteboard_.fileURLs();
    if (snapshot.fileURLs.empty()) {
        snapshot.string = pasteboard_.string(platform::PasteboardTypes::string);
        if (snapshot.string && !Text::trimmed(*snapshot.string).empty()) {
            if (contains(types, platform::PasteboardTypes::rtf))
                snapshot.rtf = pasteboard_.data(platform::PasteboardTypes::rtf);
            if (contains(types, platform::PasteboardTypes::html))
                snapshot.html = pasteboard_.data(platform::PasteboardTypes::html);
        } else {
            snapshot.imageData = readImage(types);
        }
    }
    // Another owner took over while this was read: what was read may be its, judged by
    // its predecessor. Its own notice reads it again.
    if (!pasteboard_.isChangeCurrent()) return;
    model_.record(std::move(snapshot));
}

void ClipboardMonitor::noticed() {
    // A backend that cannot tell who made a change is asked who is in front at its notice,
    // which comes in the order the change arrived: an applications backend told of windows
    // through the event loop (KWin's reports) has then taken in what came before the change
    // and nothing later.
    if (pasteboard_.changeOrigin()) return;
    frontAtNotice_ = {pasteboard_.changeCount(), applications_.frontmost()};
}

platform::ChangeOrigin ClipboardMonitor::originOfChange() {
    if (auto origin = pasteboard_.changeOrigin()) return *origin;
    if (frontAtNotice_.first == lastChangeCount_) return {std::nullopt, frontAtNotice_.second};
    // A change the poll found: who is in front now is the best that can be told.
    return {std::nullopt, applications_.frontmost()};
}

std::optional<platform::Bytes> ClipboardMonitor::readImage(const std::vector<std::string>& types) {
    for (const std::string& type : imageTypes()) {
        if (!contains(types, type)) continue;
        if (auto bytes = pasteboard_.data(type)) return bytes;
    }
    return std::nullopt;
}

}  // namespace vellumor
