#include "app/shell/CommandClient.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "app/model/CommandProtocol.h"
#include "app/model/Identity.h"
#include "app/platform/RuntimeDirectory.h"
#include "app/platform/UnixSocket.h"
#include "app/shell/HistoryCommand.h"
#include "core/Models.h"

namespace vellumor::CommandClient {
namespace {

namespace UnixSocket = platform::UnixSocket;
using CommandProtocol::Status;
using Clock = std::chrono::steady_clock;

// Exit statuses, as the other options use them.
constexpr int done = 0;
constexpr int failed = 1;

// What stops a command before or after it reached the running copy.
struct Stop {
    int status;
    std::string message;  // for standard error, empty when there is nothing to say
};

void tell(const std::string& command, const std::string& message) {
    if (!message.empty()) std::fputs(("vellumor " + command + ": " + message + "\n").c_str(), stderr);
}

// Writes to standard output; false once the reader has gone (`| head -1`), which ends
// the command quietly. Any other failure throws.
bool writeOut(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written < 0 && errno == EPIPE) return false;
        if (written < 0) throw std::system_error(errno, std::generic_category(), "cannot write the output");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Standard input up to `most` bytes, stopping early after a byte in `ends` when given.
// Gives `most + 1` bytes when there was more.
std::string readInput(std::size_t most, std::string_view ends = {}) {
    std::string input;
    char bytes[65536];
    while (input.size() <= most) {
        const std::size_t room = std::min(sizeof bytes, most + 1 - input.size());
        const ssize_t received = ::read(STDIN_FILENO, bytes, room);
        if (received < 0 && errno == EINTR) continue;
        if (received < 0) throw std::system_error(errno, std::generic_category(), "cannot read standard input");
        if (received == 0) break;
        const std::string_view piece(bytes, static_cast<std::size_t>(received));
        const auto end = ends.empty() ? std::string_view::npos : piece.find_first_of(ends);
        input += piece.substr(0, end);
        if (end != std::string_view::npos) break;
    }
    return input;
}

// A connection that no one takes is one that no copy listens to; a full queue is waited out.
std::optional<UnixSocket::Socket> connectTo(const std::filesystem::path& path, Clock::time_point deadline,
                                            bool& running) {
    running = false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = path.string();
    if (name.empty() || name.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, name.data(), name.size());
    for (;;) {
        UnixSocket::Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (socket.fd() < 0) return std::nullopt;
        if (::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            running = true;
            return socket;
        }
        if (errno != EAGAIN && errno != EINTR) return std::nullopt;
        running = true;
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// The answer as it arrives, read in large pieces.
class Answer {
public:
    explicit Answer(int fd) : fd_(fd) {}

    CommandProtocol::Header header() {
        for (;;) {
            if (const auto decoded = CommandProtocol::decodeHeader(unread())) {
                at_ += decoded->size;
                return decoded->header;
            }
            readMore();
        }
    }
    // The body's chunks, each handed to `take` until it gives false; false when the
    // reader went before the end.
    template <typename Take> bool body(Take take) {
        for (;;) {
            while (unread().size() < CommandProtocol::lengthBytes) readMore();
            const std::uint64_t length = *CommandProtocol::declaredLength(unread());
            if (length == 0) return true;
            if (length > CommandProtocol::longestChunk) throw std::runtime_error("the running copy sent a broken answer");
            while (unread().size() < CommandProtocol::lengthBytes + length) readMore();
            if (!take(unread().substr(CommandProtocol::lengthBytes, length))) return false;
            at_ += CommandProtocol::lengthBytes + length;
        }
    }

private:
    std::string_view unread() const { return std::string_view(buffer_).substr(at_); }
    void readMore() {
        if (at_ > 0) {
            buffer_.erase(0, at_);
            at_ = 0;
        }
        const std::size_t size = buffer_.size();
        buffer_.resize(size + 256 * 1024);
        for (;;) {
            if (!UnixSocket::waitFor(fd_, POLLIN, Clock::now() + answerTimeout))
                throw std::runtime_error("the running copy did not answer");
            const ssize_t received = ::recv(fd_, buffer_.data() + size, buffer_.size() - size, 0);
            if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (received <= 0) throw std::runtime_error("the running copy ended its answer early");
            buffer_.resize(size + static_cast<std::size_t>(received));
            return;
        }
    }

    int fd_;
    std::string buffer_;
    std::size_t at_ = 0;
};

int exitStatus(Status status) { return status == Status::ok ? done : failed; }

std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Standard input as the request needs it: the id in its first line, or the content.
std::optional<Stop> readRequestInput(HistoryCommand::Ask& ask) {
    if (ask.idFromInput) {
        // A line of `list` is short; whatever follows the first line is not read.
        const std::string line = readInput(64 * 1024, std::string_view("\n\0", 2));
        const std::string id = CommandProtocol::idIn(line);
        if (id.empty()) return Stop{2, "no id given, as an argument or on standard input"};
        ask.request.ids = {id};
    }
    if (ask.contentFromInput) {
        const bool picture = lowered(ask.request.type) == "image/png";
        const auto limit = static_cast<std::size_t>(picture ? Limits::maxImageBytes : Limits::maxTextBytes);
        // Never more than the limit is read, so a endless input costs nothing.
        ask.request.content = readInput(limit);
        if (ask.request.content.size() > limit)
            return Stop{failed, "not added: the input is larger than the copy limit of " +
                                    std::to_string(limit / (1024 * 1024)) + " MiB"};
    }
    return std::nullopt;
}

int ask(const std::string& command, HistoryCommand::Ask ask, const std::filesystem::path& socketPath) {
    if (auto stop = readRequestInput(ask)) {
        tell(command, stop->message);
        return stop->status;
    }
    bool running = false;
    const auto socket = connectTo(socketPath, Clock::now() + connectTimeout, running);
    if (!socket) {
        // `status` answers the question it was asked on standard output too.
        if (!running && ask.request.command == CommandProtocol::Command::status) writeOut("running: no\n");
        tell(command, running ? "the running copy did not answer" : "Vellumor is not running");
        return failed;
    }
    if (!UnixSocket::sendAll(socket->fd(), CommandProtocol::encode(ask.request), Clock::now() + answerTimeout)) {
        tell(command, "the running copy did not take the request");
        return failed;
    }
    Answer answer(socket->fd());
    const CommandProtocol::Header header = answer.header();
    tell(command, header.message);
    if (header.status != Status::ok) return exitStatus(header.status);
    answer.body([](std::string_view bytes) { return writeOut(bytes); });
    return done;
}

}  // namespace

std::filesystem::path defaultSocket() {
    try {
        return platform::RuntimeDirectory::path() / CommandProtocol::socketName(Identity::applicationID);
    } catch (const std::system_error&) {
        return {};  // without its private folder no copy can be running
    }
}

int run(const std::vector<std::string>& arguments, const std::filesystem::path& socket) {
    // A reader that goes (`| head -1`) is told apart by EPIPE, not by a signal that kills.
    std::signal(SIGPIPE, SIG_IGN);
    const HistoryCommand::Parsed parsed = HistoryCommand::parse(arguments);
    if (const auto* mistake = std::get_if<HistoryCommand::Mistake>(&parsed)) {
        std::fputs(HistoryCommand::describe(*mistake).c_str(), stderr);
        return CommandLine::usageExitCode;
    }
    const std::string command = arguments.front();
    try {
        if (const auto* help = std::get_if<HistoryCommand::Help>(&parsed)) {
            writeOut(help->text);
            return done;
        }
        return ask(command, std::get<HistoryCommand::Ask>(parsed), socket);
    } catch (const std::exception& error) {
        tell(command, error.what());
        return failed;
    }
}

}  // namespace vellumor::CommandClient
