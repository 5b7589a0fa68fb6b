// Who is in front on a Wayland compositor at the moment it announces a change of the
// clipboard, for the backends that can tell it then.
#pragma once

#include <cstdint>
#include <optional>

#include "app/platform/wayland/ViewIdentity.h"

namespace vellumor::platform {

// A window as the compositor told of it, not yet matched with the desktop entries.
struct FrontView {
    ViewFacts facts;
    std::uint64_t windowToken = 0;  // the applications backend's own reference to it
    friend bool operator==(const FrontView&, const FrontView&) = default;
};

class FrontWindowSource {
public:
    virtual ~FrontWindowSource() = default;
    // The window in front as the change being announced is handled; none when no window
    // has the focus or it cannot be told. Called on the Wayland connection's own thread,
    // as it handles the announcement, never from the event loop.
    virtual std::optional<FrontView> frontAtAnnouncement() = 0;
};

}  // namespace vellumor::platform
