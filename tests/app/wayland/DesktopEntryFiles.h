// Desktop entries written into the scratch data folder the test main set up.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vellumor::testing {

inline void installEntry(const std::string& id, const std::string& body) {
    const std::filesystem::path folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "applications";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\n" << body;
}

}  // namespace vellumor::testing
