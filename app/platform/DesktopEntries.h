// The installed applications, as desktop entries, and the rules that tell which entry a
// window belongs to.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor::platform {

// Desktop-entry ids (and the window ids they come from) are compared ignoring ASCII case.
bool sameApplicationID(std::string_view a, std::string_view b);

struct DesktopEntry {
    std::string id;  // file name without ".desktop"; subfolders joined with "-"
    std::string name;
    std::optional<std::string> icon;
    std::optional<std::string> startupWMClass;
    std::optional<std::string> execProgram;  // the first word of Exec
    bool terminalEmulator = false;           // "TerminalEmulator" is among its Categories
};

// What a window tells about the application that made it.
struct WindowFacts {
    std::optional<std::string> gtkApplicationID;
    std::optional<std::string> kdeDesktopFile;
    std::optional<std::string> wmClassInstance;
    std::optional<std::string> wmClassClass;
    std::optional<std::filesystem::path> executable;  // of the window's process
};

struct Identification {
    std::optional<std::string> bundleID;
    std::optional<std::string> name;
    friend bool operator==(const Identification&, const Identification&) = default;
};

class DesktopEntries {
public:
    // $XDG_DATA_HOME/applications, then each of $XDG_DATA_DIRS, with the usual defaults.
    static std::vector<std::filesystem::path> standardFolders();
    // Reads every entry; an id found in an earlier folder hides the same id in later ones.
    static DesktopEntries load(const std::vector<std::filesystem::path>& folders);
    // One entry file, its id the file name without ".desktop"; none when it is not an
    // application's entry (or cannot be read).
    static std::optional<DesktopEntry> readFile(const std::filesystem::path& file);

    // The entry with this id, compared ignoring case.
    const DesktopEntry* find(const std::string& id) const;
    // The application of a window, by the first rule that gives an answer.
    Identification identify(const WindowFacts& window) const;

    const std::vector<DesktopEntry>& entries() const { return entries_; }

private:
    std::vector<DesktopEntry> entries_;
};

}  // namespace vellumor::platform
