// What the desktop tests of the program share: scratch folders in the test's home, the
// probe window's desktop entry, and the history document as the program wrote it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/History.h"
#include "core/Json.h"

namespace vellumor::testing {

// An empty folder of this name in the scratch home.
inline std::filesystem::path scratchFolder(const std::string& name) {
    const std::filesystem::path path = std::filesystem::path(std::getenv("HOME")) / name;
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
    return path;
}

// A desktop entry naming the probe window (WM_CLASS "VellumorProbe") as application `id`.
inline void installProbeEntry(const std::string& id = "org.example.Probe", const std::string& name = "Probe Pad") {
    const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nStartupWMClass=VellumorProbe\nExec=paste_target\n";
}

// The history document in a data folder; none while it is missing or half written.
inline std::optional<History> historyIn(const std::filesystem::path& data) {
    std::ifstream file(data / "history.json", std::ios::binary);
    if (!file) return std::nullopt;
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    try {
        return JsonDecoder().decode<History>(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

inline std::vector<ClipItem> entriesIn(const std::filesystem::path& data) {
    auto history = historyIn(data);
    return history ? history->items : std::vector<ClipItem>{};
}

inline std::optional<ClipItem> entryWithText(const std::filesystem::path& data, const std::string& text) {
    for (ClipItem& item : entriesIn(data))
        if (item.text == text) return item;
    return std::nullopt;
}

}  // namespace vellumor::testing
