#include "app/platform/SingleInstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <charconv>

namespace vellumor::platform {
namespace {

using UnixSocket::Clock;

constexpr std::string_view reopenMessage = "reopen\n";
constexpr std::string_view toggleMessage = "toggle\n";
constexpr std::string_view pasteNextMessage = "paste-next\n";
constexpr std::string_view countMessage = "count\n";
constexpr std::chrono::milliseconds messageTimeout{1000};
// Every request is one short line; a client that sends more without a line break is not
// one of ours, and is cut off rather than buffered.
constexpr std::size_t longestLine = 64;

std::string_view messageOf(SingleInstance::Request request) {
    switch (request) {
    case SingleInstance::Request::toggle: return toggleMessage;
    case SingleInstance::Request::pasteNext: return pasteNextMessage;
    case SingleInstance::Request::reopen: break;
    }
    return reopenMessage;
}

}  // namespace

SingleInstance::SingleInstance(std::filesystem::path folder, std::string applicationID)
    : lockPath_(folder / (applicationID + ".lock")), socketPath_(folder / (applicationID + ".socket")) {}

SingleInstance::~SingleInstance() {
    // Gone while the lock is still held, so that it is never another copy's socket.
    if (server_) ::unlink(socketPath_.c_str());
    if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::acquire(Request request) {
    if (lock_ >= 0) return true;
    int fd = ::open(lockPath_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        lock_ = fd;
        listen();
        return true;
    }
    if (fd >= 0) ::close(fd);
    const auto deadline = Clock::now() + messageTimeout;
    if (auto socket = UnixSocket::connectTo(socketPath_.string(), deadline)) {
        UnixSocket::sendAll(socket->fd(), messageOf(request), deadline);
    }
    return false;
}

void SingleInstance::listen() {
    // Holding the lock proves that a socket left behind belongs to a copy that died.
    ::unlink(socketPath_.c_str());
    server_ = UnixSocket::listenAt(socketPath_.string());
    if (!server_) return;
    auto* notifier = new QSocketNotifier(server_->fd(), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { acceptClients(); });
}

void SingleInstance::acceptClients() {
    for (;;) {
        const int fd = ::accept4(server_->fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;  // none waiting, or one that went before it was taken
        // Only this user may open the panel, paste from the queue or learn the history's size.
        if (!UnixSocket::peerIsThisUser(fd)) {
            ::close(fd);
            continue;
        }
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        const auto client = clients_.insert(clients_.end(), Client{UnixSocket::Socket(fd), notifier, {}});
        connect(notifier, &QSocketNotifier::activated, this, [this, client] { readFrom(client); });
    }
}

void SingleInstance::readFrom(std::list<Client>::iterator client) {
    char bytes[256];
    const ssize_t received = ::recv(client->socket.fd(), bytes, sizeof bytes, 0);
    if (received < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (received <= 0) return drop(client);  // gone, or broken
    client->pending.append(bytes, static_cast<std::size_t>(received));
    for (std::size_t end; (end = client->pending.find('\n')) != std::string::npos;) {
        answer(client->socket.fd(), std::string_view(client->pending).substr(0, end + 1));
        client->pending.erase(0, end + 1);
    }
    if (client->pending.size() > longestLine) drop(client);
}

void SingleInstance::drop(std::list<Client>::iterator client) {
    // The notifier may be the one whose signal runs now.
    client->notifier->setEnabled(false);
    client->notifier->deleteLater();
    clients_.erase(client);
}

void SingleInstance::answer(int client, std::string_view line) {
    if (line == toggleMessage) {
        if (onToggle_) onToggle_();
    } else if (line == reopenMessage) {
        if (onReopen_) onReopen_();
    } else if (line == pasteNextMessage) {
        if (onPasteNext_) onPasteNext_();
    } else if (line == countMessage) {
        if (!onCount_) return;
        const std::string count = std::to_string(onCount_()) + '\n';
        // A short line into an empty socket: it fits, or the asker is not reading.
        ::send(client, count.data(), count.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // Anything else is not a request of ours, and is ignored.
}

SingleInstance::CountAnswer SingleInstance::askCount(const std::filesystem::path& folder,
                                                     const std::string& applicationID, int timeoutMs) {
    using Outcome = CountAnswer::Outcome;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    // No socket, or one left behind by a copy that died, refuses at once.
    const auto socket = UnixSocket::connectTo((folder / (applicationID + ".socket")).string(), deadline);
    if (!socket) return {Outcome::noRunningCopy};
    if (!UnixSocket::sendAll(socket->fd(), countMessage, deadline)) return {Outcome::noAnswer};
    std::string line;
    while (line.find('\n') == std::string::npos) {
        char bytes[64];
        if (line.size() > longestLine || !UnixSocket::waitFor(socket->fd(), POLLIN, deadline)) return {Outcome::noAnswer};
        const ssize_t received = ::recv(socket->fd(), bytes, sizeof bytes, 0);
        if (received == 0 || (received < 0 && errno != EAGAIN && errno != EINTR)) return {Outcome::noAnswer};
        if (received > 0) line.append(bytes, static_cast<std::size_t>(received));
    }
    line.erase(line.find('\n'));
    std::size_t count = 0;
    const char* const end = line.data() + line.size();
    const auto [parsedTo, error] = std::from_chars(line.data(), end, count);
    if (line.empty() || error != std::errc() || parsedTo != end) return {Outcome::noAnswer};
    return {Outcome::answered, count};
}

}  // namespace vellumor::platform
