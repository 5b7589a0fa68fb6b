// Applications on a compositor that lists its windows through the wlr foreign-toplevel
// protocol (wlroots compositors other than sway, where sway's IPC tells more): app ids and
// the active window, no processes. The windows' events are handled on the Wayland
// connection's thread, in the stream that also announces the clipboard's changes, so the
// window active at a change is known exactly (on sway too).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/DesktopApplications.h"
#include "app/platform/wayland/FrontWindowSource.h"

struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;

namespace vellumor::platform {

class WaylandConnection;

class ToplevelApplications final : public DesktopApplications, public FrontWindowSource {
public:
    // Lists the windows on this connection, which must outlive it; knows none when the
    // compositor does not offer the protocol.
    explicit ToplevelApplications(WaylandConnection& connection);
    ~ToplevelApplications() override;
    ToplevelApplications(const ToplevelApplications&) = delete;
    ToplevelApplications& operator=(const ToplevelApplications&) = delete;

    std::optional<RunningApplication> frontmost() override;
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    bool activate(const RunningApplication& application) override;
    // The window last told active, including what a "done" has not yet confirmed.
    std::optional<FrontView> frontAtAnnouncement() override;

    // One window. Its events change the pending part; "done" makes it current.
    struct Toplevel {
        ToplevelApplications* owner = nullptr;
        std::mutex* mutex = nullptr;  // the owner's, held while the window changes
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        std::uint64_t token = 0;
        std::optional<std::string> pendingAppID, appID;
        bool pendingActivated = false, activated = false;
    };

private:
    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1* manager,
                           zwlr_foreign_toplevel_handle_v1* handle);
    static void onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager);
    static void onClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle);
    RunningApplication describe(const ViewFacts& view, std::uint64_t token);

    WaylandConnection& connection_;
    // The windows change on the connection's thread and are read from the event loop.
    std::mutex mutex_;
    wl_registry* registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::vector<std::unique_ptr<Toplevel>> toplevels_;
    std::uint64_t nextToken_ = 1;
};

}  // namespace vellumor::platform
