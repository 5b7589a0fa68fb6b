/*
 * Looks everything up in memory first and repeats a miss through entries(true), which reads the
 * folders anew only when the last read is over five seconds old. A miss 3 seconds after a read is
 * final; one after 6 seconds causes another.
 */
#include "app/platform/DesktopEntryCache.h"

namespace vellumor::platform {
namespace {

constexpr auto reloadAfter = std::chrono::seconds(5);

}  // namespace

const DesktopEntries& DesktopEntryCache::entries(bool missed) {
    auto now = std::chrono::steady_clock::now();
    bool never = loadedAt_ == std::chrono::steady_clock::time_point{};
    if (never || (missed && now - loadedAt_ > reloadAfter)) {
        entries_ = DesktopEntries::load(DesktopEntries::standardFolders());
        loadedAt_ = now;
    }
    return entries_;
}

Identification DesktopEntryCache::identify(const WindowFacts& window) {
    Identification found = entries(false).identify(window);
    if (!found.bundleID) found = entries(true).identify(window);
    return found;
}

std::optional<InstalledApplication> DesktopEntryCache::installed(const std::string& bundleID) {
    const DesktopEntry* entry = entries(false).find(bundleID);
    // A reload replaces the entries and invalidates pointers into them, so it is asked for only
    // when there is none to keep.
    if (!entry) entry = entries(true).find(bundleID);
    if (!entry) return std::nullopt;
    return InstalledApplication{entry->id, entry->name, entry->icon, entry->terminalEmulator};
}

}  // namespace vellumor::platform
