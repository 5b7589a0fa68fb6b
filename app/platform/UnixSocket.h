// Unix stream sockets on the bare system calls: the program's single-instance socket and
// sway's IPC socket. Every call is bounded by a deadline; a socket is closed with its object.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vellumor::platform::UnixSocket {

using Clock = std::chrono::steady_clock;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket();
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// Until the descriptor is ready for the poll events, or false once the deadline passed.
bool waitFor(int fd, short events, Clock::time_point deadline);

// A non-blocking socket connected to the one at path; none when nothing listens there or
// the listener does not take it in time.
std::optional<Socket> connectTo(const std::string& path, Clock::time_point deadline);

// A non-blocking socket listening at path, which only this user may connect to; none when
// it cannot be made (a path too long, a folder that is not there). `queue` connections may
// wait to be taken.
std::optional<Socket> listenAt(const std::string& path, int queue = 16);

// Whether the process at the other end of a connected socket runs as this user. The
// folders around a socket keep others out; this holds even where they were opened.
bool peerIsThisUser(int fd);

bool sendAll(int fd, std::string_view bytes, Clock::time_point deadline);
bool receiveAll(int fd, char* into, std::size_t size, Clock::time_point deadline);

}  // namespace vellumor::platform::UnixSocket
