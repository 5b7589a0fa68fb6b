/*
 * Sends one request to sway and reads one JSON answer. Each request opens a connection, writes a
 * header with the payload, and checks the header of the answer before reading its body. The
 * commands and queries all go through request(), so connection failures, timeouts and malformed
 * answers reach them alike as an empty optional. No state is kept between calls beyond the socket
 * path and the timeout.
 */
#include "app/platform/wayland/SwayIpc.h"

#include <QJsonArray>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "app/platform/UnixSocket.h"

namespace vellumor::platform {
namespace {

using namespace UnixSocket;

constexpr char magic[] = {'i', '3', '-', 'i', 'p', 'c'};
// The magic's 6 bytes and two 32-bit numbers, length and type, make 14 bytes.
constexpr std::size_t headerSize = sizeof(magic) + 2 * sizeof(std::uint32_t);
// A tree of a few hundred windows is far below this; a larger length is a broken peer.
constexpr std::uint32_t largestAnswer = 64 * 1024 * 1024;

QByteArray encode(std::uint32_t type, const QByteArray& payload) {
    const auto length = static_cast<std::uint32_t>(payload.size());
    QByteArray bytes(magic, sizeof(magic));
    // The numbers are copied in the machine's own byte order, as the protocol expects from both
    // ends of a local socket.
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
    // The length is checked before it is used to allocate, so a corrupt header cannot demand
    // gigabytes. An answer of another type does not belong to this request.
    if (answerType != type || length > largestAnswer) return std::nullopt;
    QByteArray payload(static_cast<qsizetype>(length), Qt::Uninitialized);
    if (!receiveAll(fd, payload.data(), length, deadline)) return std::nullopt;
    return payload;
}

}  // namespace

SwayIpc::SwayIpc(std::string socketPath, std::chrono::milliseconds timeout)
    : socketPath_(std::move(socketPath)), timeout_(timeout) {}

// A variable that is set but empty counts as not set.
std::optional<std::string> SwayIpc::socketFromEnvironment() {
    const char* path = std::getenv("SWAYSOCK");
    if (!path || !*path) return std::nullopt;
    return std::string(path);
}

std::optional<QJsonDocument> SwayIpc::request(Message type, const QByteArray& payload) const {
    // One deadline covers connecting, sending and receiving together; a fresh timeout for each
    // step would let the total wait grow to several times timeout_.
    const auto deadline = Clock::now() + timeout_;
    auto socket = connectTo(socketPath_, deadline);
    if (!socket) return std::nullopt;
    const auto code = static_cast<std::uint32_t>(type);
    const QByteArray request = encode(code, payload);
    if (!sendAll(socket->fd(), std::string_view(request.constData(), static_cast<std::size_t>(request.size())), deadline))
        return std::nullopt;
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
        // A result without a boolean "success" counts as failed, because toBool() then gives
        // false.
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
