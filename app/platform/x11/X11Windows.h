// What an X11 window tells about the application behind it, read at one moment, and how
// that becomes a running application. The frontmost lookup and the clipboard's change
// notices share it; they read windows on different connections and threads, so reading
// (any thread) and naming the application (the thread that owns the entry cache) are apart.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/platform/Applications.h"
#include "app/platform/DesktopEntries.h"
#include "app/platform/DesktopEntryCache.h"

struct xcb_connection_t;

namespace vellumor::platform::X11Windows {

// The atoms the lookups need, interned once per connection.
struct Atoms {
    std::uint32_t activeWindow = 0, clientList = 0, processID = 0, gtkApplicationID = 0, kdeDesktopFile = 0;
    static Atoms intern(xcb_connection_t* connection);
};

// One window as it was read: enough to name its application later, even once it is gone.
struct Window {
    std::uint32_t id = 0;
    std::int64_t processID = 0;  // 0 when unknown
    WindowFacts facts;
};

// The window the window manager has given the focus; none when no window has it.
std::optional<std::uint32_t> activeWindow(xcb_connection_t* connection, std::uint32_t root, const Atoms& atoms);
// The windows the window manager manages, oldest first.
std::vector<std::uint32_t> managedWindows(xcb_connection_t* connection, std::uint32_t root, const Atoms& atoms);
// The window's class, application ids and process, as they are now.
Window read(xcb_connection_t* connection, std::uint32_t window, const Atoms& atoms);
// The process of the client that made each window, as the X server knows it (local clients
// cannot fake it); 0 where it does not know. One round trip for all of them.
std::vector<std::int64_t> creatorProcesses(xcb_connection_t* connection, const std::vector<std::uint32_t>& windows);
// Whether two windows were made on the same client connection.
bool sameClient(xcb_connection_t* connection, std::uint32_t a, std::uint32_t b);

// The application of a window read earlier: its desktop entry, with its class and instance
// as further names the excluded list is compared with.
RunningApplication application(const Window& window, DesktopEntryCache& entries);

}  // namespace vellumor::platform::X11Windows
