// Applications on sway, through its IPC socket.
#pragma once

#include "app/platform/DesktopApplications.h"
#include "app/platform/wayland/SwayIpc.h"
#include "app/platform/wayland/SwayTree.h"

namespace vellumor::platform {

class SwayApplications final : public DesktopApplications {
public:
    // sway's IPC socket, as $SWAYSOCK names it.
    explicit SwayApplications(std::string socketPath);

    std::optional<RunningApplication> frontmost() override;
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    bool activate(const RunningApplication& application) override;

private:
    RunningApplication describe(const SwayTree::View& view);

    SwayIpc ipc_;
};

}  // namespace vellumor::platform
