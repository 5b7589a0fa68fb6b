// This user's private folder for runtime files (locks, sockets, private clipboards).
#pragma once

#include <filesystem>
#include <string_view>

namespace vellumor::platform::RuntimeDirectory {

// "vellumor" under $XDG_RUNTIME_DIR, else "vellumor-<uid>" in the temporary folder,
// created with mode 0700. In the shared temporary folder another user may have made that
// name first (a folder, a link, a file): then it is a folder of our own beside it,
// "vellumor-<uid>.XXXXXX", which every later start finds again. Throws std::system_error
// when no such folder can be made, or when the one under $XDG_RUNTIME_DIR is not ours.
std::filesystem::path path();

// A private subfolder, made the same way, created with its parents as needed.
std::filesystem::path subfolder(const std::filesystem::path& relative);

// A name from outside turned into one file-name component ("/", ".." and the like encoded).
std::string fileNameFor(std::string_view name);

}  // namespace vellumor::platform::RuntimeDirectory
