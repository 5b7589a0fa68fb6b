// The window sway has focused, asked over its IPC socket as a change of the clipboard is
// announced.
#pragma once

#include "app/platform/wayland/FrontWindowSource.h"
#include "app/platform/wayland/SwayIpc.h"

namespace vellumor::platform {

class SwayFrontWindow final : public FrontWindowSource {
public:
    explicit SwayFrontWindow(std::string socketPath);

    std::optional<FrontView> frontAtAnnouncement() override;

private:
    const SwayIpc ipc_;
};

}  // namespace vellumor::platform
