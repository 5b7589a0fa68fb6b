// The windows the shell opens from the tray menu, the global shortcut and a second start.
#pragma once

namespace vellumor {

class ShellWindows {
public:
    virtual ~ShellWindows() = default;

    virtual void togglePanel() = 0;
    virtual void showPanel() = 0;
    // The settings window on its General tab.
    virtual void showSettings() = 0;
    virtual void showWelcome() = 0;
    // Asks before clearing every entry that is not pinned.
    virtual void confirmClearHistory() = 0;
};

}  // namespace vellumor
