// Applications on GNOME: the window in front, the running applications and the return to
// a window, as our GNOME Shell extension reports and does them.
#pragma once

#include "app/platform/DesktopApplications.h"
#include "app/platform/gnome/GnomeBridge.h"

namespace vellumor::platform {

class GnomeApplications final : public DesktopApplications {
public:
    explicit GnomeApplications(GnomeBridge& bridge) : bridge_(bridge) {}

    std::optional<RunningApplication> frontmost() override;
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    bool activate(const RunningApplication& application) override;

private:
    GnomeBridge& bridge_;
};

}  // namespace vellumor::platform
