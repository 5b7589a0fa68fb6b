/*
 * Answers each query from a layout tree fetched over IPC at that moment, so no window list is kept
 * between calls. A view becomes an application through describe(), with its con_id as the window
 * token, and activate() later uses that token to address the same window.
 */
#include "app/platform/wayland/SwayApplications.h"

#include "app/platform/wayland/ViewIdentity.h"

namespace vellumor::platform {

SwayApplications::SwayApplications(std::string socketPath) : ipc_(std::move(socketPath)) {}

RunningApplication SwayApplications::describe(const SwayTree::View& view) {
    return runningApplication(entries_, view.facts, static_cast<std::uint64_t>(view.conID));
}

std::optional<RunningApplication> SwayApplications::frontmost() {
    auto tree = ipc_.tree();
    if (!tree) return std::nullopt;
    auto focused = SwayTree::focusedView(*tree);
    if (!focused) return std::nullopt;
    return describe(*focused);
}

// The first match in tree order wins; a view without a bundle ID is skipped.
std::optional<RunningApplication> SwayApplications::running(const std::string& bundleID) {
    auto tree = ipc_.tree();
    if (!tree) return std::nullopt;
    for (const auto& view : SwayTree::views(*tree)) {
        RunningApplication application = describe(view);
        if (application.bundleID && sameApplicationID(*application.bundleID, bundleID)) return application;
    }
    return std::nullopt;
}

bool SwayApplications::activate(const RunningApplication& application) {
    // Token 0 stands for no window; token 42 would send "[con_id=42] focus".
    if (application.windowToken == 0) return false;
    // A window that has closed matches no node, and sway answers with a failure.
    return ipc_.runCommand("[con_id=" + std::to_string(application.windowToken) + "] focus").success;
}

}  // namespace vellumor::platform
