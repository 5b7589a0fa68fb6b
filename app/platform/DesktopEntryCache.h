// The desktop entries as the backends look applications up in them: read at the first
// lookup, and read again when a lookup misses and they are older than a few seconds, so
// an application installed while we run is found.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/platform/Applications.h"
#include "app/platform/DesktopEntries.h"

namespace vellumor::platform {

class DesktopEntryCache {
public:
    // The entries of the standard folders; `missed` asks for a fresh read when the last
    // one is old enough.
    const DesktopEntries& entries(bool missed);
    // The application of a window, looked up again in fresh entries when it has no id.
    Identification identify(const WindowFacts& window);
    // The installed application with this id (compared ignoring case), or none.
    std::optional<InstalledApplication> installed(const std::string& bundleID);

private:
    DesktopEntries entries_;
    std::chrono::steady_clock::time_point loadedAt_{};
};

}  // namespace vellumor::platform
