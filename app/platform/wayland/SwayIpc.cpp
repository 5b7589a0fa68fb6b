#include "app/platform/wayland/SwayIpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vellumor::platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
constexpr std::size_t headerSize = sizeof(magic) + 2 * sizeof(std::uint32_t);
// A tree of a few hundred windows is far below this; a larger length is a broken peer.
constexpr std::uint32_t largestAnswer = 64 * 1024 * 1024;

class Socket {
public:
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(Socket&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

int millisecondsLeft(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        int ready = ::poll(&entry, 1, millisecondsLeft(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

std::optional<Socket> connectTo(const std::string& path, Clock::time_point deadline) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.data(), path.size());
    std::optional<Socket> socket(std::in_place, ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket->fd() < 0) return std::nullopt;
    if (::connect(socket->fd(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return socket;
    // A listener whose backlog is full makes a non-blocking connect wait like this.
    if (errno != EAGAIN && errno != EINPROGRESS) return std::nullopt;
    if (!waitFor(socket->fd(), POLLOUT, deadline)) return std::nullopt;
    int error = 0;
    socklen_t length = sizeof(error);
    if (::getsockopt(socket->fd(), SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) return std::nullopt;
    return socket;
}

bool sendAll(int fd, const QByteArray& bytes, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        if (!waitFor(fd, POLLOUT, deadline)) return false;
        // MSG_NOSIGNAL: a peer that has gone must not end the program with SIGPIPE.
        ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<std::size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) sent += n;
    }
    return true;
}

bool receiveAll(int fd, char* into, std::size_t size, Clock::time_point deadline) {
    std::size_t received = 0;
    while (received < size) {
        if (!waitFor(fd, POLLIN, deadline)) return false;
        ssize_t n = ::recv(fd, into + received, size - received, 0);
        if (n == 0) return false;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
        if (n > 0) received += static_cast<std::size_t>(n);
    }
    return true;
}

QByteArray encode(std::uint32_t type, const QByteArray& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    QByteArray bytes(magic, sizeof(magic));
    bytes.append(reinterpret_cast<const char*>(&length), sizeof(length));
    bytes.append(reinterpret_cast<const char*>(&type), sizeof(type));
    return bytes + payload;
}

std::optional<QByteArray> receiveAnswer(int fd, std::uint32_t type, Clock::time_point deadline) {
    char header[headerSize];
    if (!receiveAll(fd, header, headerSize, deadline)) return std::nullopt;
    if (std::memcmp(header, magic, sizeof(magic)) != 0) return std::nullopt;
    std::uint32_t length = 0, answerType = 0;
    std::memcpy(&length, header + sizeof(magic), sizeof(length));
    std::memcpy(&answerType, header + sizeof(magic) + sizeof(length), sizeof(answerType));
    if (answerType != type || length > largestAnswer) return std::nullopt;
    QByteArray payload(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!receiveAll(fd, payload.data(), length, deadline)) return std::nullopt;
    return payload;
}

}  // namespace

SwayIpc::SwayIpc(std::string socketPath, std::chrono::milliseconds timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

std::optional<std::string> SwayIpc::socketFromEnvironment() {
    const char* path = std::getenv("SWAYSOCK");
    if (!path || !*path) return std::nullopt;
    return std::string(path);
}

std::optional<QJsonDocument> SwayIpc::request(Message type, const QByteArray& payload) const {
    const auto deadline = Clock::now() + timeout_;
    auto socket = connectTo(socketPath_, deadline);
    if (!socket) return std::nullopt;
    const auto code = static_cast<std::uint32_t>(type);
    if (!sendAll(socket->fd(), encode(code, payload), deadline)) return std::nullopt;
    auto answer = receiveAnswer(socket->fd(), code, deadline);
    if (!answer) return std::nullopt;
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(*answer, &error);
    if (error.error != QJsonParseError::NoError) return std::nullopt;
    return document;
}

SwayIpc::CommandResult SwayIpc::runCommand(const std::string& command) const {
    auto answer = request(Message::runCommand, QByteArray::fromStdString(command));
    if (!answer || !answer->isArray()) return {false, "no answer"};
    // One result per command of the list; the first failure tells what went wrong.
    const QJsonArray results = answer->array();
    if (results.isEmpty()) return {false, "no answer"};
    for (const QJsonValue& result : results) {
        const QJsonObject object = result.toObject();
        if (!object.value(QLatin1String("success")).toBool())
            return {false, object.value(QLatin1String("error")).toString(QStringLiteral("failed")).toStdString()};
    }
    return {true, {}};
}

std::optional<QJsonObject> SwayIpc::requestObject(Message type) const {
    auto answer = request(type);
    if (!answer || !answer->isObject()) return std::nullopt;
    return answer->object();
}

std::optional<QJsonObject> SwayIpc::tree() const { return requestObject(Message::getTree); }

std::optional<QJsonObject> SwayIpc::version() const { return requestObject(Message::getVersion); }

std::optional<QJsonObject> SwayIpc::config() const { return requestObject(Message::getConfig); }

}  // namespace vellumor::platform
