#include "app/platform/wayland/SwayFrontWindow.h"

#include "app/platform/wayland/SwayTree.h"

namespace vellumor::platform {

SwayFrontWindow::SwayFrontWindow(std::string socketPath) : ipc_(std::move(socketPath)) {}

// The IPC socket is a stream apart from the Wayland one, so sway cannot be asked who was
// focused when it sent the selection event, only who is focused now. Asked as soon as the
// connection's thread reads that event, sway answers for a moment a millisecond or so after
// it: a focus change made after the copy is taken only when it falls within that moment,
// far shorter than anyone moves between windows; one made before the copy always is.
std::optional<FrontView> SwayFrontWindow::frontAtAnnouncement() {
    const auto tree = ipc_.tree();
    if (!tree) return std::nullopt;
    const auto focused = SwayTree::focusedView(*tree);
    if (!focused) return std::nullopt;
    return FrontView{focused->facts, static_cast<std::uint64_t>(focused->conID)};
}

}  // namespace vellumor::platform
