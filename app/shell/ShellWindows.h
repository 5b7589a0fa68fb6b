// The windows the shell opens from the tray menu, the global shortcut and a second start.
// Each window fills in its own entries; one left empty does nothing.
#pragma once

#include <functional>

namespace vellumor {

struct ShellWindows {
    std::function<void()> togglePanel;
    std::function<void()> showPanel;
    // The settings window on its General tab.
    std::function<void()> showSettings;
    std::function<void()> showWelcome;
    // Asks before clearing every entry that is not pinned.
    std::function<void()> confirmClearHistory;

    static void call(const std::function<void()>& window) {
        if (window) window();
    }
};

}  // namespace vellumor
