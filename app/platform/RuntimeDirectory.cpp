#include "app/platform/RuntimeDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

namespace vellumor::platform::RuntimeDirectory {
namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

bool isOurPrivateFolder(const std::filesystem::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
           (info.st_mode & 0777) == 0700;
}

// Makes the folder if needed and accepts it only as a real folder of ours, mode 0700.
void ensurePrivateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) fail(errno, path);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) fail(EPERM, path);
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) fail(errno, path);
}

// Our folders beside a taken name, "<name>.XXXXXX", oldest name first. Only this user can
// make a folder that this user owns, and in the sticky temporary folder no one else can
// rename or remove it, so every start of ours finds the same one.
std::vector<std::filesystem::path> ourFoldersBeside(const std::filesystem::path& taken) {
    const std::string prefix = taken.filename().string() + ".";
    std::vector<std::filesystem::path> folders;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(taken.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix) && isOurPrivateFolder(entry.path())) {
            folders.push_back(entry.path());
        }
    }
    std::sort(folders.begin(), folders.end());
    return folders;
}

// The shared temporary folder's "<name>" when it is ours; when another user made that name
// first, a folder of our own beside it, made by mkdtemp the first time.
std::filesystem::path temporaryFolder(const std::filesystem::path& wanted) {
    try {
        ensurePrivateFolder(wanted);
        return wanted;
    } catch (const std::system_error& error) {
        if (error.code() != std::errc::operation_not_permitted) throw;
    }
    if (auto ours = ourFoldersBeside(wanted); !ours.empty()) return ours.front();
    std::string pattern = wanted.string() + ".XXXXXX";
    if (!::mkdtemp(pattern.data())) fail(errno, pattern);
    // Two first starts at once each made one: both go on with the first by name, and the
    // other is removed again (it is empty).
    const auto ours = ourFoldersBeside(wanted);
    if (!ours.empty() && ours.front() != pattern) {
        ::rmdir(pattern.c_str());
        return ours.front();
    }
    return pattern;
}

}  // namespace

std::filesystem::path path() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
        const auto folder = std::filesystem::path(runtime) / "vellumor";
        ensurePrivateFolder(folder);
        return folder;
    }
    std::error_code ignored;
    auto temporary = std::filesystem::temp_directory_path(ignored);
    if (temporary.empty()) temporary = "/tmp";
    return temporaryFolder(temporary / ("vellumor-" + std::to_string(::geteuid())));
}

std::filesystem::path subfolder(const std::filesystem::path& relative) {
    auto folder = path();
    for (const auto& part : relative) {
        folder /= part;
        ensurePrivateFolder(folder);
    }
    return folder;
}
std::string fileNameFor(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || (c == '.' && i > 0);
        if (plain) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    // Pushed, not assigned: g++ 12 warns falsely (-Wrestrict) on assigning a literal here.
    if (out.empty()) out.push_back('%');
    return out;
}

}  // namespace vellumor::platform::RuntimeDirectory
