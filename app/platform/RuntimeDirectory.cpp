#include "app/platform/RuntimeDirectory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace vellumor::platform::RuntimeDirectory {
namespace {

[[noreturn]] void fail(int error, const std::filesystem::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// Makes the folder if needed and accepts it only as a real folder of ours, mode 0700.
void ensurePrivateFolder(const std::filesystem::path& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, path);
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) fail(errno, path);
    if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) fail(EPERM, path);
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0) fail(errno, path);
}

}  // namespace

std::filesystem::path path() {
    std::filesystem::path folder;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime && std::filesystem::path(runtime).is_absolute()) {
        folder = std::filesystem::path(runtime) / "vellumor";
    } else {
        std::error_code ignored;
        auto temporary = std::filesystem::temp_directory_path(ignored);
        if (temporary.empty()) temporary = "/tmp";
        folder = temporary / ("vellumor-" + std::to_string(::geteuid()));
    }
    ensurePrivateFolder(folder);
    return folder;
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
