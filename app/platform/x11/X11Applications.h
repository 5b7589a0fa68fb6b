// Applications on an X11 desktop with an EWMH window manager.
#pragma once

#include <cstdint>

#include "app/platform/DesktopApplications.h"
#include "app/platform/x11/X11Windows.h"

struct xcb_connection_t;

namespace vellumor::platform {

class X11Applications final : public DesktopApplications {
public:
    X11Applications();

    std::optional<RunningApplication> frontmost() override;
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    bool activate(const RunningApplication& application) override;

private:
    // Does not check the connection; callers must have done so.
    RunningApplication describe(std::uint32_t window);

    // Borrowed from Qt and so never closed here; null when Qt does not run on X11.
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    X11Windows::Atoms atoms_;
};

}  // namespace vellumor::platform
