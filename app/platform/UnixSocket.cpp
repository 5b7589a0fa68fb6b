/*
 * Makes local stream sockets that never block by themselves; waiting is done in poll or short
 * sleeps, up to a deadline. The deadline is a point in time, not a duration, so a caller can pass
 * the same one to connecting, sending and receiving and bound them all together. Failure comes
 * back as an empty optional or false, and a Socket closes its descriptor when it goes.
 */
#include "app/platform/UnixSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>
#include <thread>

namespace vellumor::platform::UnixSocket {

namespace {

// Never negative, because poll takes a negative timeout as no limit. Fractions are dropped: 0.9 ms
// left gives 0, a check without waiting.
int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::optional<sockaddr_un> addressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A path as long as the array is refused too, which leaves at least one zero byte of the
    // cleared array to end the string.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());
    return address;
}

Socket newSocket() {
    return Socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
}

}  // namespace

Socket::~Socket() {
    if (fd_ >= 0) ::close(fd_);
}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        // The source is left at -1, so its destructor does not close the descriptor taken over
        // here.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// True also when poll reports an error or a hang-up, which the caller's next send or recv then
// meets. Past the deadline it still polls once, so a descriptor that is ready counts.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

std::optional<Socket> connectTo(const std::string& path, Clock::time_point deadline) {
    using namespace std::chrono_literals;
    const auto address = addressOf(path);
    if (!address) return std::nullopt;
    std::optional<Socket> socket(std::in_place, newSocket());
    if (socket->fd() < 0) return std::nullopt;
    for (;;) {
        if (::connect(socket->fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) return socket;
        // A listener whose queue is full refuses a non-blocking connect with EAGAIN and leaves
        // nothing in progress: the socket stays unconnected, so the connect is tried again.
        if (errno != EAGAIN && errno != EINTR) return std::nullopt;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return std::nullopt;
        // With 4 ms left it sleeps 4 ms, not 10, and then tries one last time.
        std::this_thread::sleep_for(std::min<Clock::duration>(left, 10ms));
    }
}

std::optional<Socket> listenAt(const std::string& path, int queue) {
    const auto address = addressOf(path);
    if (!address) return std::nullopt;
    Socket socket = newSocket();
    if (socket.fd() < 0) return std::nullopt;
    // bind fails when the path already exists, so a caller has to remove a leftover socket file
    // first, as SingleInstance does.
    if (::bind(socket.fd(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) return std::nullopt;
    // Connecting takes write access to the socket's file: the owner's alone.
    if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::listen(socket.fd(), queue) != 0) {
        ::unlink(path.c_str());
        return std::nullopt;
    }
    return socket;
}

bool peerIsThisUser(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == ::geteuid();
}

// Expects a non-blocking descriptor, since a blocking send could outlast the deadline. On false,
// part of the bytes may already have gone out.
bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL: a peer that has gone must not end the program with SIGPIPE.
        ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool receiveAll(int fd, char* into, std::size_t size, Clock::time_point deadline) {
    std::size_t received = 0;
    while (received < size) {
        if (!waitFor(fd, POLLIN, deadline)) return false;
        ssize_t n = ::recv(fd, into + received, size - received, 0);
        // The peer closed before all the bytes came; what did arrive stays in the buffer, but its
        // length is not reported.
        if (n == 0) return false;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) received += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace vellumor::platform::UnixSocket
