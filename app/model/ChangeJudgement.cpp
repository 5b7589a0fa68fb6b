#include "app/model/ChangeJudgement.h"

#include <QCoreApplication>
#include <algorithm>

#include "app/model/Identity.h"
#include "app/platform/DesktopEntries.h"
#include "core/Privacy.h"

namespace vellumor::ChangeJudgement {
namespace {

// By its desktop-entry id, or by any other name its window goes by.
bool isExcluded(const std::optional<platform::RunningApplication>& application, const std::vector<ExcludedApp>& list) {
    if (!application) return false;
    if (CapturePolicy::isExcluded(application->bundleID, list)) return true;
    return std::any_of(application->aliases.begin(), application->aliases.end(),
                       [&](const std::string& alias) { return CapturePolicy::isExcluded(alias, list); });
}

}  // namespace

bool isThisProgram(const std::optional<platform::RunningApplication>& application) {
    if (!application) return false;
    if (application->processID == QCoreApplication::applicationPid()) return true;
    return application->bundleID && platform::sameApplicationID(*application->bundleID, Identity::applicationID);
}

std::optional<ClipboardSnapshot> admit(const AppSettings& settings, const platform::ChangeOrigin& origin,
                                       platform::Pasteboard& pasteboard) {
    // Telling the types apart can mean reading a file list: while paused, or when the
    // application that made the copy or the one in front then is excluded, not even that
    // is read.
    if (settings.isPaused) return std::nullopt;
    if (isExcluded(origin.owner, settings.excludedApps) || isExcluded(origin.front, settings.excludedApps))
        return std::nullopt;
    // The owner names the source when it could be told; a helper program without an
    // application of its own copies for the one in front, unless that is us: then the
    // source is unknown.
    const std::optional<platform::RunningApplication> front = isThisProgram(origin.front) ? std::nullopt : origin.front;
    const std::optional<platform::RunningApplication>& madeIn =
        origin.owner && origin.owner->bundleID ? origin.owner : front;
    const std::optional<std::string> bundleID = madeIn ? madeIn->bundleID : std::nullopt;
    std::vector<std::string> types = pasteboard.types();
    if (!CapturePolicy::decide(types, bundleID, settings).isRecord()) return std::nullopt;

    ClipboardSnapshot snapshot;
    snapshot.types = std::move(types);
    snapshot.sourceBundleID = bundleID;
    snapshot.sourceAppName = madeIn ? madeIn->name : std::nullopt;
    return snapshot;
}

}  // namespace vellumor::ChangeJudgement
