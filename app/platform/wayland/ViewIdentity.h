// Which application a Wayland compositor's window belongs to, by the rules the X11
// backend uses for window classes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/platform/Applications.h"
#include "app/platform/DesktopEntries.h"
#include "app/platform/DesktopEntryCache.h"

namespace vellumor::platform {

// What a compositor tells about a window.
struct ViewFacts {
    std::optional<std::string> appID;  // a native Wayland window's
    std::optional<std::string> x11Class, x11Instance;  // an Xwayland window's WM_CLASS
    std::int64_t pid = 0;  // 0 when unknown
    friend bool operator==(const ViewFacts&, const ViewFacts&) = default;
};

// A window's app_id names its desktop entry by convention; when no entry has that id it
// is matched as a window class would be, and stands as the id when nothing matches.
Identification identifyView(DesktopEntryCache& entries, const ViewFacts& view);
// The application of that window, with its process when known and the backend's reference.
RunningApplication runningApplication(DesktopEntryCache& entries, const ViewFacts& view, std::uint64_t windowToken);

}  // namespace vellumor::platform
