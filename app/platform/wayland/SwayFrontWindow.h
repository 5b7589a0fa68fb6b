// The window sway had focused when it announced a change of the clipboard: which window,
// from the foreign-toplevel events that share the Wayland stream with the announcement,
// and its process, from sway's IPC.
#pragma once

#include <memory>

#include "app/platform/wayland/FrontWindowSource.h"
#include "app/platform/wayland/SwayIpc.h"

namespace vellumor::platform {

class ToplevelApplications;
class WaylandConnection;

class SwayFrontWindow final : public FrontWindowSource {
public:
    // The connection must outlive it.
    SwayFrontWindow(WaylandConnection& connection, std::string socketPath);
    ~SwayFrontWindow() override;

    std::optional<FrontView> frontAtAnnouncement() override;

private:
    std::unique_ptr<ToplevelApplications> toplevels_;  // none when sway lists no windows
    const SwayIpc ipc_;
};

}  // namespace vellumor::platform
