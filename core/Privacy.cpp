/*
 * Decides whether a copy is recorded, and edits the list of excluded apps which that decision
 * reads. The checks run in a fixed order and the first that applies gives the reason. The policy
 * and the list edits compare bundle ids through the same lower-casing, so they agree on which ids
 * are equal. The caller owns the list, and the edits change it in place.
 */
#include "core/Privacy.h"

#include "core/Text.h"

#include <algorithm>

namespace vellumor {

namespace {

bool contains(const std::vector<std::string>& types, std::string_view type) {
    return std::find(types.begin(), types.end(), type) != types.end();
}

// The caller lower-cases its id first; only the list's ids are folded here, so an id passed with
// capitals finds nothing.
bool holdsBundleID(const std::vector<ExcludedApp>& list, std::string_view lowercasedBundleID) {
    return std::any_of(list.begin(), list.end(), [&](const ExcludedApp& app) {
        return Text::lowercased(app.bundleID) == lowercasedBundleID;
    });
}

}  // namespace

std::string_view rawValue(IgnoreReason reason) {
    switch (reason) {
    case IgnoreReason::paused: return "paused";
    case IgnoreReason::ownItem: return "ownItem";
    case IgnoreReason::marked: return "marked";
    case IgnoreReason::excludedApp: return "excludedApp";
    case IgnoreReason::unsupported: return "unsupported";
    case IgnoreReason::tooLarge: return "tooLarge";
    }
    return "unsupported";
}

namespace CapturePolicy {

CaptureDecision decide(const std::vector<std::string>& types, const std::optional<std::string>& sourceBundleID,
                       const AppSettings& settings) {
    // Tested before the pause, so an own item copied while paused gives ownItem, not paused.
    if (contains(types, PasteboardMarkers::vellumor)) {
        return CaptureDecision::ignore(IgnoreReason::ownItem);
    }
    for (const std::string_view marker : PasteboardMarkers::doNotRecord) {
        if (contains(types, marker)) {
            return CaptureDecision::ignore(IgnoreReason::marked);
        }
    }
    if (settings.isPaused) {
        return CaptureDecision::ignore(IgnoreReason::paused);
    }
    if (isExcluded(sourceBundleID, settings.excludedApps)) {
        return CaptureDecision::ignore(IgnoreReason::excludedApp);
    }
    if (types.empty()) {
        return CaptureDecision::ignore(IgnoreReason::unsupported);
    }
    return CaptureDecision::record();
}

bool isExcluded(const std::optional<std::string>& bundleID, const std::vector<ExcludedApp>& apps) {
    // An unknown source counts as not excluded, and the copy can still be recorded.
    if (!bundleID) {
        return false;
    }
    const std::string lowercased = Text::lowercased(*bundleID);
    return !lowercased.empty() && holdsBundleID(apps, lowercased);
}

}  // namespace CapturePolicy

namespace ExcludedApps {

EditError::EditError(Code code)
    : std::runtime_error(code == Code::alreadyExcluded ? "already excluded" : "invalid bundle id"), code_(code) {}

// Both checks come before the append, so a throw leaves the list as it was. The id keeps its case:
// " org.Foo " with a blank name is stored as "org.Foo" for both, and adding "ORG.FOO" afterwards
// throws alreadyExcluded.
void add(const ExcludedApp& app, std::vector<ExcludedApp>& list) {
    const std::string bundleID(Text::trimmed(app.bundleID));
    if (bundleID.empty()) {
        throw EditError(EditError::invalidBundleID);
    }
    if (holdsBundleID(list, Text::lowercased(bundleID))) {
        throw EditError(EditError::alreadyExcluded);
    }
    const std::string name(Text::trimmed(app.name));
    list.push_back({bundleID, name.empty() ? bundleID : name});
}

void remove(std::string_view bundleID, std::vector<ExcludedApp>& list) {
    const std::string lowercased = Text::lowercased(bundleID);
    std::erase_if(list, [&](const ExcludedApp& app) { return Text::lowercased(app.bundleID) == lowercased; });
}

void restoreDefaults(std::vector<ExcludedApp>& list, Platform platform) {
    // Only missing defaults are appended, so existing entries keep their names and places, and a
    // second call adds nothing.
    for (const ExcludedApp& app : PasswordManagers::defaults(platform)) {
        if (!holdsBundleID(list, Text::lowercased(app.bundleID))) {
            list.push_back(app);
        }
    }
}

}  // namespace ExcludedApps

}  // namespace vellumor
