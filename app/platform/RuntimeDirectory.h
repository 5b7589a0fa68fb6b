// This user's private folder for runtime files (locks, sockets, private clipboards).
#pragma once

#include <filesystem>
#include <string_view>

namespace vellumor::platform::RuntimeDirectory {

// "vellumor" under $XDG_RUNTIME_DIR, else "vellumor-<uid>" in the temporary folder,
// created with mode 0700. Throws std::system_error when it cannot be made, or when what
// is there is not a real folder owned by this user: in the shared temporary folder
// another user may have made the name first.
std::filesystem::path path();

// A private subfolder, made the same way, created with its parents as needed.
std::filesystem::path subfolder(const std::filesystem::path& relative);

// A name from outside turned into one file-name component ("/", ".." and the like encoded).
std::string fileNameFor(std::string_view name);

}  // namespace vellumor::platform::RuntimeDirectory
