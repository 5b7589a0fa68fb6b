// Messages the program gives once per user, remembered by an empty marker file in the
// data folder.
#pragma once

#include <filesystem>

namespace vellumor::ToldOnce {

// True when this call made the marker, false when it was already there. When it cannot be
// made the answer is true: a message shown every time is better than one never shown.
bool claim(const std::filesystem::path& dataFolder, const char* markerName);

}  // namespace vellumor::ToldOnce
