/*
 * Turns what a compositor tells about a window into an application's identity. The facts are put
 * in the form that the desktop entries identify, looked up, and joined with the process and window
 * token.
 */
#include "app/platform/wayland/ViewIdentity.h"

namespace vellumor::platform {
namespace {

WindowFacts windowFacts(const ViewFacts& view, const DesktopEntries& entries) {
    WindowFacts facts;
    if (view.appID && !view.appID->empty()) {
        // An app id that names a desktop entry is passed on as an application ID; otherwise it
        // serves as both window class and instance.
        if (entries.find(*view.appID)) facts.gtkApplicationID = view.appID;
        else facts.wmClassClass = facts.wmClassInstance = view.appID;
    } else {
        facts.wmClassClass = view.x11Class;
        facts.wmClassInstance = view.x11Instance;
    }
    // A pid of 0 means unknown and leaves the executable unset.
    if (view.pid > 0) facts.executable = "/proc/" + std::to_string(view.pid) + "/exe";
    return facts;
}

}  // namespace

Identification identifyView(DesktopEntryCache& entries, const ViewFacts& view) {
    const DesktopEntries* current = &entries.entries(false);
    Identification found = current->identify(windowFacts(view, *current));
    if (!found.bundleID) {
        // The facts are rebuilt too, since their form depends on which entries exist.
        current = &entries.entries(true);
        found = current->identify(windowFacts(view, *current));
    }
    if (!found.bundleID && view.appID && !view.appID->empty()) found.bundleID = view.appID;
    return found;
}

RunningApplication runningApplication(DesktopEntryCache& entries, const ViewFacts& view, std::uint64_t windowToken) {
    const Identification found = identifyView(entries, view);
    RunningApplication application;
    application.bundleID = found.bundleID;
    application.name = found.name;
    application.processID = view.pid;
    application.windowToken = windowToken;
    return application;
}

}  // namespace vellumor::platform
