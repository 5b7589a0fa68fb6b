// Applications on sway, through its IPC socket.
#pragma once

#include "app/platform/Applications.h"
#include "app/platform/DesktopEntryCache.h"
#include "app/platform/wayland/SwayIpc.h"
#include "app/platform/wayland/SwayTree.h"

namespace vellumor::platform {

class SwayApplications final : public Applications {
public:
    // sway's IPC socket, as $SWAYSOCK names it.
    explicit SwayApplications(std::string socketPath);

    std::optional<RunningApplication> frontmost() override;
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    std::optional<InstalledApplication> installed(const std::string& bundleID) override;
    bool activate(const RunningApplication& application) override;
    bool openURL(const std::string& url) override;
    bool revealFiles(const std::vector<std::string>& paths) override;

private:
    RunningApplication describe(const SwayTree::View& view);

    SwayIpc ipc_;
    DesktopEntryCache entries_;
};

}  // namespace vellumor::platform
