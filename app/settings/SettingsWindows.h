// The settings and welcome windows as the shell opens them, through the window presenter:
// one of each, made on first use and reused.
#pragma once

#include "app/settings/SettingsTab.h"

namespace vellumor {

class AppDelegate;
class AppModel;
class SettingsView;
class WelcomeView;
struct ShellWindows;
namespace platform {
class Applications;
}

namespace SettingsWindows {

inline constexpr char settingsID[] = "settings";
inline constexpr char welcomeID[] = "welcome";

// The settings window on this tab: made the first time; later brought to the front and
// switched to the tab.
SettingsView& showSettings(AppModel& model, platform::Applications& applications, SettingsTab tab);
// The welcome window; "Get Started" closes it.
WelcomeView& showWelcome(AppModel& model);

// Fills in the shell's settings, welcome and clear-history entries.
void install(AppDelegate& app, ShellWindows& windows);

}  // namespace SettingsWindows
}  // namespace vellumor
