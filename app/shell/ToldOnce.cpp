/*
 * Records that a message was given by the mere existence of a file.
 */
#include "app/shell/ToldOnce.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vellumor::ToldOnce {

bool claim(const std::filesystem::path& dataFolder, const char* markerName) {
    std::error_code error;
    std::filesystem::create_directories(dataFolder, error);
    ::chmod(dataFolder.c_str(), 0700);
    // O_EXCL makes check and creation one step, so of two simultaneous callers only one succeeds.
    const int fd = ::open((dataFolder / markerName).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    return errno != EEXIST;
}

}  // namespace vellumor::ToldOnce
