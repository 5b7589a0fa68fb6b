/*
 * Forwards each call unchanged: id look-ups go to the shared entry cache, whose first use reads
 * the entry files, and links and files go to DesktopServices.
 */
#include "app/platform/DesktopApplications.h"

#include "app/platform/DesktopServices.h"

namespace vellumor::platform {

std::optional<InstalledApplication> DesktopApplications::installed(const std::string& bundleID) {
    return entries_.installed(bundleID);
}

bool DesktopApplications::openURL(const std::string& url) { return DesktopServices::openURL(url); }

bool DesktopApplications::revealFiles(const std::vector<std::string>& paths) {
    return DesktopServices::revealFiles(paths);
}

}  // namespace vellumor::platform
