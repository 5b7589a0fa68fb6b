#include "app/platform/wayland/SwayFrontWindow.h"

#include <algorithm>

#include "app/platform/wayland/SwayTree.h"
#include "app/platform/wayland/ToplevelApplications.h"
#include "app/platform/wayland/WaylandConnection.h"

namespace vellumor::platform {
namespace {

// The name sway gives a view in its foreign-toplevel list: its app_id, or an Xwayland
// window's class.
std::optional<std::string> listedName(const SwayTree::View& view) {
    return view.facts.appID ? view.facts.appID : view.facts.x11Class;
}

FrontView frontOf(const SwayTree::View& view) {
    return FrontView{view.facts, static_cast<std::uint64_t>(view.conID)};
}

}  // namespace

SwayFrontWindow::SwayFrontWindow(WaylandConnection& connection, std::string socketPath)
    : ipc_(std::move(socketPath)) {
    if (connection.offersForeignToplevels()) toplevels_ = std::make_unique<ToplevelApplications>(connection);
}

SwayFrontWindow::~SwayFrontWindow() = default;

// The IPC socket is a stream apart from the Wayland one: asked now, it tells who is focused
// when sway reads the request, a moment after the copy, later still when this thread was
// slow to run. The foreign-toplevel list comes in the same stream as the selection event, so
// what it says active as that event is handled is exactly what was active when sway sent
// it; IPC only adds the window's process, taken from the view of that name.
std::optional<FrontView> SwayFrontWindow::frontAtAnnouncement() {
    const std::optional<FrontView> listed = toplevels_ ? toplevels_->frontAtAnnouncement() : std::nullopt;
    if (toplevels_ && !listed) return std::nullopt;  // no window had the focus
    const auto tree = ipc_.tree();
    if (!tree) return listed;
    const std::vector<SwayTree::View> views = SwayTree::views(*tree);
    const auto focused = std::find_if(views.begin(), views.end(), [](const auto& view) { return view.focused; });
    // Without the list, the focus as sway answers now is the best left.
    if (!toplevels_) return focused == views.end() ? std::nullopt : std::optional(frontOf(*focused));
    const std::optional<std::string>& name = listed->facts.appID;
    if (focused != views.end() && listedName(*focused) == name) return frontOf(*focused);
    // The focus has moved on since: the view of that name, when only one process has one.
    std::optional<SwayTree::View> named;
    for (const SwayTree::View& view : views) {
        if (listedName(view) != name) continue;
        if (named && named->facts.pid != view.facts.pid) return listed;
        named = view;
    }
    return named ? frontOf(*named) : listed;
}

}  // namespace vellumor::platform
