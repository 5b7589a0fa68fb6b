// The desktop's applications: which one is in front, which are installed, and the
// workspace actions of opening and revealing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vellumor::platform {

// The application in front at one moment, with what is needed to bring it back.
struct RunningApplication {
    std::optional<std::string> bundleID;  // the desktop-entry id
    std::optional<std::string> name;
    std::int64_t processID = 0;           // 0 when unknown
    std::uint64_t windowToken = 0;        // the backend's own reference to the window
    // Other names its window goes by (an X11 window's instance and class), which the
    // excluded list is compared with too: a window may match no desktop entry.
    std::vector<std::string> aliases;
    friend bool operator==(const RunningApplication&, const RunningApplication&) = default;
};

struct InstalledApplication {
    std::string bundleID;
    std::string name;
    std::optional<std::string> iconName;  // an icon-theme name or an absolute file
    bool terminalEmulator = false;        // pastes with Ctrl+Shift+V, not Ctrl+V
    friend bool operator==(const InstalledApplication&, const InstalledApplication&) = default;
};

class Applications {
public:
    virtual ~Applications() = default;

    // The application whose window has the focus now; none when no window has it.
    virtual std::optional<RunningApplication> frontmost() = 0;
    // A running application with this id (compared ignoring case), or none.
    virtual std::optional<RunningApplication> running(const std::string& bundleID) = 0;
    // The installed application with this id (compared ignoring case), or none.
    virtual std::optional<InstalledApplication> installed(const std::string& bundleID) = 0;
    // Brings the remembered window to the front again; false when it is gone.
    virtual bool activate(const RunningApplication& application) = 0;
    // Opens a URL (a link or a "file://" URL) in the user's default handler.
    virtual bool openURL(const std::string& url) = 0;
    // Shows the files selected in the file manager, or their folder when it cannot select.
    virtual bool revealFiles(const std::vector<std::string>& paths) = 0;
};

// The backend of the desktop in use (see Desktop.h).
std::unique_ptr<Applications> makeApplications();

}  // namespace vellumor::platform
