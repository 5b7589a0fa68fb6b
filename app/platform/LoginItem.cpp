/*
 * Makes the program start at login by keeping one desktop entry in the autostart folder.
 * registerItem writes a temporary file and renames it over the old entry, unregisterItem deletes
 * the entry, and status reads it back, so the file is the only record. Failed writes and deletions
 * are thrown as system_error, while an entry that cannot be opened counts as not registered.
 */
#include "app/platform/LoginItem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(int error, const fs::path& path) {
    throw std::system_error(error, std::generic_category(), path.string());
}

// The program as one quoted Exec argument: inside the quotes ", `, $ and \ are escaped,
// then the value's own escaping doubles every backslash, and % is written %%.
std::string execArgument(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    std::string value;
    // For /opt/a$b the first pass gives "/opt/a\$b" and this one "/opt/a\\$b"; a backslash in the
    // path ends up as four.
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value.push_back(c);
    }
    return value;
}

}  // namespace

fs::path LoginItem::defaultFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative value is ignored like an empty one, since it would depend on the working
    // directory.
    if (config && *config && fs::path(config).is_absolute()) return fs::path(config) / "autostart";
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : "") / ".config" / "autostart";
}

LoginItem::LoginItem(fs::path program, fs::path folder, std::string applicationID)
    : program_(std::move(program)), folder_(std::move(folder)), applicationID_(std::move(applicationID)) {}

fs::path LoginItem::entryPath() const { return folder_ / (applicationID_ + ".desktop"); }

void LoginItem::registerItem() {
    const std::string program = program_.string();
    // A line break would end the Exec line early and start a key of its own.
    if (program.empty() || program.find_first_of("\r\n") != std::string::npos)
        fail(EINVAL, program_);
    // Only the last folder is made private to the user; its parents get the default mode. EEXIST
    // is accepted because another process may create the folder after the check.
    if (!fs::exists(folder_)) {
        fs::create_directories(folder_.parent_path());
        if (::mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) fail(errno, folder_);
    }
    const std::string entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vellumor\n"
                              "Exec=" + execArgument(program) + "\n"
                              "Icon=" + applicationID_ + "\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n";
    const fs::path target = entryPath();
    // The temporary file lies in the same folder so that rename stays on one file system and
    // replaces the entry in one step: a reader sees the old entry or the new one, never half of
    // it.
    const fs::path temporary = folder_ / ("." + applicationID_ + ".desktop.new");
    ::unlink(temporary.c_str());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) fail(errno, temporary);
    // A short write counts as a failure too, so a truncated entry never replaces a good one.
    const bool written = ::write(fd, entry.data(), entry.size()) == static_cast<ssize_t>(entry.size());
    // Kept now because close and unlink may change errno.
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        fail(writeError ? writeError : EIO, temporary);
    }
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        fail(error, target);
    }
}

void LoginItem::unregisterItem() {
    // An entry that is already gone counts as success, so calling this twice does no harm.
    if (::unlink(entryPath().c_str()) != 0 && errno != ENOENT) fail(errno, entryPath());
}

LoginItem::Status LoginItem::status() const {
    std::ifstream in(entryPath());
    if (!in) return Status::notRegistered;
    std::string line;
    bool mainGroup = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.front() == '[') {
            mainGroup = line == "[Desktop Entry]";
            continue;
        }
        if (!mainGroup) continue;
        // Desktop settings switch an entry off with either key instead of deleting it.
        if (line == "Hidden=true" || line == "X-GNOME-Autostart-enabled=false")
            return Status::notRegistered;
    }
    // An entry with neither line counts as enabled; its Exec line is not compared with program_.
    return Status::enabled;
}

}  // namespace vellumor::platform
