// What the desktop backends' applications share: installed applications come from the
// desktop entries, and links and files go to the desktop's own services. Each backend
// adds the windows.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/platform/Applications.h"
#include "app/platform/DesktopEntryCache.h"

namespace vellumor::platform {

class DesktopApplications : public Applications {
public:
    std::optional<InstalledApplication> installed(const std::string& bundleID) final;
    bool openURL(const std::string& url) final;
    bool revealFiles(const std::vector<std::string>& paths) final;

protected:
    DesktopEntryCache entries_;
};

}  // namespace vellumor::platform
