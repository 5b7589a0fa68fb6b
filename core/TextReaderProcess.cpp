#include "core/TextReaderProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "core/FileDescriptor.h"
#include "core/PictureLibrary.h"
#include "core/Text.h"

extern char** environ;

namespace vellumor {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
namespace Protocol = TextReaderProtocol;

// How often a wait on the reader looks at the cancel flag: the longest a cancelled
// reading goes on.
constexpr milliseconds askEvery{10};
// Starting a reader loads its language data; a start that takes longer has gone wrong.
constexpr milliseconds startLimit{20'000};

Clock::time_point deadlineAfter(milliseconds limit) {
    // No limit at all is the far future, without overflowing it.
    if (limit <= milliseconds::zero()) return Clock::time_point::max();
    return Clock::now() + limit;
}

// The stored picture, opened without following a link or waiting on a FIFO, if it is a
// regular file of a size the reader takes.
std::optional<std::pair<FileDescriptor, std::uint64_t>> openPicture(const std::filesystem::path& png) {
    FileDescriptor file(::open(png.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size == 0 || size > Protocol::maxPictureBytes) return std::nullopt;
    return std::make_pair(std::move(file), size);
}

}  // namespace

std::filesystem::path TextReaderProcess::installedProgram() {
    const auto folder = PictureLibrary::folder();
    return folder.empty() ? std::filesystem::path() : folder / programName;
}

std::optional<std::uint64_t> TextReaderProcess::defaultMemoryCap() {
#if defined(__SANITIZE_ADDRESS__)
    return std::nullopt;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return std::nullopt;
#else
    return memoryCap;
#endif
#else
    return memoryCap;
#endif
}

TextReaderProcess::Options TextReaderProcess::reading(const TextRecognition::Languages& languages) {
    Options options;
    options.arguments = {TextRecognition::languageString(languages)};
    return options;
}

TextReaderProcess::TextReaderProcess(Options options) : options_(std::move(options)) {}

TextReaderProcess::~TextReaderProcess() {
    stop();
}

std::optional<pid_t> TextReaderProcess::pid() const {
    if (pid_ < 0) return std::nullopt;
    return pid_;
}

void TextReaderProcess::stop() {
    if (socket_ >= 0) ::close(std::exchange(socket_, -1));
    if (pid_ < 0) return;
    // Killed rather than asked: a reader that is busy reads no requests.
    ::kill(pid_, SIGKILL);
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

bool TextReaderProcess::start(const TextRecognition::Control& control) {
    if (options_.program.empty()) return false;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return false;
    FileDescriptor ours(ends[0]), theirs(ends[1]);
    if (::fcntl(ours.get(), F_SETFL, O_NONBLOCK) != 0) return false;

    // The reader gets its end of the socket as standard input, which it both reads and
    // answers on; standard output goes nowhere, so that nothing a library prints can be
    // taken for an answer. Nothing else of ours is passed on: no file, socket or memory of
    // the history.
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    ::posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words{options_.program.string()};
    words.insert(words.end(), options_.arguments.begin(), options_.arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, options_.program.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    ::close(theirs.release());  // the reader's alone now: its end closes when it dies
    if (error != 0) return false;
    pid_ = pid;
    socket_ = ours.release();

    // Set before the reader has been sent anything it could spend memory on.
    if (options_.memoryCap) {
        const rlimit cap{*options_.memoryCap, *options_.memoryCap};
        if (::prlimit(pid_, RLIMIT_AS, &cap, nullptr) != 0) {
            stop();
            return false;
        }
    }
    Protocol::Reply greeting;
    std::string text;
    if (awaitReply(greeting, text, control, deadlineAfter(startLimit)) != Wait::done ||
        greeting.status != Protocol::Status::ready) {
        stop();
        return false;
    }
    return true;
}

std::optional<std::string> TextReaderProcess::read(const std::filesystem::path& png,
                                                   const TextRecognition::Control& control) {
    if (control.isCancelled()) return std::nullopt;
    auto picture = openPicture(png);
    if (!picture) return std::nullopt;
    if (pid_ < 0 && !start(control)) return std::nullopt;

    // The reader's own limit is the engine's; the program's is the kill, a little later.
    const auto deadline = deadlineAfter(control.timeLimit <= milliseconds::zero()
                                            ? control.timeLimit
                                            : control.timeLimit + answerGrace);
    Wait wait = send(picture->first.get(), picture->second, control, deadline);
    Protocol::Reply reply;
    std::string text;
    if (wait == Wait::done) wait = awaitReply(reply, text, control, deadline);
    switch (wait) {
    case Wait::done:
        break;
    case Wait::cancelled:
    case Wait::pictureFailed:
        stop();
        return std::nullopt;
    case Wait::outOfTime:
    case Wait::failed:
        stop();
        return std::string();
    }
    switch (reply.status) {
    case Protocol::Status::read:
        // A reply carries well-formed UTF-8 alone, as the history keeps.
        if (Text::isWellFormedUTF8(text)) return text;
        break;
    case Protocol::Status::unreadable:
        return std::nullopt;
    case Protocol::Status::ready:
    case Protocol::Status::unavailable:
        break;
    }
    stop();  // an answer out of turn: whatever the reader does next cannot be trusted
    return std::string();
}

TextReaderProcess::Wait TextReaderProcess::send(int file, std::uint64_t bytes, const TextRecognition::Control& control,
                                                Clock::time_point deadline) {
    const auto header = Protocol::encode({control.timeLimit.count() > 0 ? control.timeLimit : milliseconds::zero(), bytes});
    std::array<std::uint8_t, 64 << 10> chunk;
    std::copy(header.begin(), header.end(), chunk.begin());
    std::size_t filled = header.size();
    std::uint64_t offset = 0;
    while (filled > 0 || offset < bytes) {
        // The next piece of the file after what is already in the chunk.
        while (filled < chunk.size() && offset < bytes) {
            const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size() - filled, bytes - offset));
            const ssize_t got = ::pread(file, chunk.data() + filled, want, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            // A file that shrank or failed while being sent cannot be finished: the
            // reader was promised more.
            if (got <= 0) return Wait::pictureFailed;
            filled += static_cast<std::size_t>(got);
            offset += static_cast<std::uint64_t>(got);
        }
        std::size_t sent = 0;
        while (sent < filled) {
            const ssize_t put = ::send(socket_, chunk.data() + sent, filled - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (put > 0) {
                sent += static_cast<std::size_t>(put);
                continue;
            }
            if (put < 0 && errno == EINTR) continue;
            if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return Wait::failed;
            if (const Wait waited = awaitSocket(POLLOUT, control, deadline); waited != Wait::done) return waited;
        }
        filled = 0;
    }
    return Wait::done;
}

TextReaderProcess::Wait TextReaderProcess::receive(std::uint8_t* into, std::size_t bytes,
                                                   const TextRecognition::Control& control, Clock::time_point deadline) {
    std::size_t got = 0;
    while (got < bytes) {
        const ssize_t read = ::recv(socket_, into + got, bytes - got, MSG_DONTWAIT);
        if (read > 0) {
            got += static_cast<std::size_t>(read);
            continue;
        }
        if (read == 0) return Wait::failed;  // the reader is gone
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) return Wait::failed;
        if (const Wait waited = awaitSocket(POLLIN, control, deadline); waited != Wait::done) return waited;
    }
    return Wait::done;
}

TextReaderProcess::Wait TextReaderProcess::awaitReply(Protocol::Reply& reply, std::string& text,
                                                      const TextRecognition::Control& control,
                                                      Clock::time_point deadline) {
    Protocol::ReplyHeader header{};
    if (const Wait waited = receive(header.data(), header.size(), control, deadline); waited != Wait::done)
        return waited;
    const auto decoded = Protocol::decodeReply(header);
    if (!decoded) return Wait::failed;
    reply = *decoded;
    text.resize(reply.textBytes);
    return receive(reinterpret_cast<std::uint8_t*>(text.data()), text.size(), control, deadline);
}

TextReaderProcess::Wait TextReaderProcess::awaitSocket(short events, const TextRecognition::Control& control,
                                                       Clock::time_point deadline) const {
    for (;;) {
        if (control.isCancelled()) return Wait::cancelled;
        const auto now = Clock::now();
        if (now >= deadline) return Wait::outOfTime;
        const auto left = std::chrono::ceil<milliseconds>(deadline - now);
        pollfd ready{socket_, events, 0};
        const int count = ::poll(&ready, 1, static_cast<int>(std::min(left, askEvery).count()));
        if (count < 0 && errno != EINTR) return Wait::failed;
        // Ready, or hung up on: the next read or send tells which.
        if (count > 0) return Wait::done;
    }
}

}  // namespace vellumor
