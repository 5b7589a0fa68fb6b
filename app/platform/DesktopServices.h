// Opening and revealing through the desktop's own handlers; the same on every X11 or
// Wayland desktop, so shared by the backends that have a session.
#pragma once

#include <string>
#include <vector>

namespace vellumor::platform::DesktopServices {

bool openURL(const std::string& url);
// Asks the file manager (org.freedesktop.FileManager1) to show the files selected; when
// no file manager answers, opens the folder of the first file instead.
bool revealFiles(const std::vector<std::string>& paths);

}  // namespace vellumor::platform::DesktopServices
