// What the panel's view asks of the window's owner.
#pragma once

#include <functional>

#include "core/Models.h"

namespace vellumor {

struct PanelActions {
    // Paste the entry into the application that was in front; as plain text with the flag.
    std::function<void(const ClipItem&, bool plainText)> paste;
    std::function<void()> close;
    // The gear: its menu, or straight to the settings when there is none.
    std::function<void()> openGearMenu;
};

}  // namespace vellumor
