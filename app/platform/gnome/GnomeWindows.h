// What GNOME Shell tells about a window, turned into the application it belongs to, and
// the program's shortcut in the form GNOME Shell takes it.
#pragma once

#include <QVariantMap>
#include <optional>
#include <string>

#include "app/platform/Applications.h"
#include "app/platform/DesktopEntryCache.h"
#include "core/Models.h"

namespace vellumor::platform::GnomeWindows {

// The application of a window the extension described ("app-id", "app-name", "wm-class",
// "wm-instance", "gtk-app-id", "sandbox-app-id", "pid", "window"); none when it named no
// window. The shell's own match to a desktop entry comes first; the window's other names
// stay as aliases, which the excluded list is compared with too.
std::optional<RunningApplication> application(const QVariantMap& facts, DesktopEntryCache& entries);

// "<Super><Shift>0x37": the modifiers, then the key's position as an X11 keycode, so the
// shortcut stays on its key whatever the layout; none for a key without a position.
std::optional<std::string> accelerator(const Hotkey& hotkey);

}  // namespace vellumor::platform::GnomeWindows
