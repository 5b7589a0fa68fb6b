#include "app/platform/wayland/RemoteDesktopGrant.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

namespace vellumor::platform {
namespace {

bool isToken(const std::string& text) {
    return !text.empty() && text.size() <= RemoteDesktopGrant::maxTokenLength &&
           std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

}  // namespace

RemoteDesktopGrant::RemoteDesktopGrant(std::filesystem::path dataFolder) : folder_(std::move(dataFolder)) {}

std::optional<std::string> RemoteDesktopGrant::token() const {
    // Not followed through a link, and read no further than a token can be long.
    const int fd = ::open(file().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string text(maxTokenLength + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t got = ::read(fd, text.data() + filled, text.size() - filled);
        if (got <= 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    text.resize(filled);
    if (!isToken(text)) return std::nullopt;
    return text;
}

bool RemoteDesktopGrant::remember(const std::string& token) const {
    if (!isToken(token)) return false;
    std::error_code error;
    std::filesystem::create_directories(folder_, error);
    const std::filesystem::path temporary = folder_ / (std::string(".") + fileName + ".new");
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // Against an unusual umask; a failure here is ignored, as the mode asked for is 0600.
    (void)::fchmod(fd, 0600);
    const bool written = ::write(fd, token.data(), token.size()) == static_cast<ssize_t>(token.size()) &&
                         ::fsync(fd) == 0;
    ::close(fd);
    if (!written || ::rename(temporary.c_str(), file().c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void RemoteDesktopGrant::forget() const {
    // Nothing to do when there is no file; any other failure leaves a token the portal
    // no longer honours, which it then ignores and asks.
    ::unlink(file().c_str());
}

}  // namespace vellumor::platform
