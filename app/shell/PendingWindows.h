// The shell's windows before the panel, settings and welcome windows exist: every
// request is accepted and nothing is shown.
#pragma once

#include "app/shell/ShellWindows.h"

namespace vellumor {

class PendingWindows final : public ShellWindows {
public:
    void togglePanel() override { ++panelToggles; }
    void showPanel() override { ++panelShows; }
    void showSettings() override {}
    void showWelcome() override {}
    void confirmClearHistory() override {}

    int panelToggles = 0;
    int panelShows = 0;
};

}  // namespace vellumor
