// The text reader: a process of its own that reads the text in the pictures the program
// sends it, so that the program can stop a reading at any moment by killing it
// (core/TextReaderProcess.h). It is given nothing but the pictures: no history, no
// clipboard, no file of the program's.
//
//   vellumor-text-reader LANGUAGES   (Tesseract's form, "eng+nld")
//
// Standard input is a socket to the program, read and answered as TextReaderProtocol
// says. It ends when the program closes its end.
#include <malloc.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/Models.h"
#include "core/TextReaderProtocol.h"
#include "core/TextRecognition.h"
#include "core/pictures/TextRecognizer.h"

namespace {

using namespace vellumor;
namespace Protocol = TextReaderProtocol;

constexpr int channel = STDIN_FILENO;

// Languages of letters and underscores only, joined by '+'.
std::optional<TextRecognition::Languages> languagesFrom(std::string_view joined) {
    TextRecognition::Languages languages;
    std::size_t at = 0;
    while (at <= joined.size()) {
        const std::size_t end = std::min(joined.find('+', at), joined.size());
        const std::string_view language = joined.substr(at, end - at);
        if (language.empty() || language.size() > 16) return std::nullopt;
        for (const char c : language)
            if (!((c >= 'a' && c <= 'z') || c == '_')) return std::nullopt;
        languages.emplace_back(language);
        at = end + 1;
    }
    return languages;
}

bool receive(void* into, std::size_t bytes) {
    auto* at = static_cast<char*>(into);
    while (bytes > 0) {
        const ssize_t got = ::read(channel, at, bytes);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += got;
        bytes -= static_cast<std::size_t>(got);
    }
    return true;
}

bool answer(const std::string& message) {
    std::size_t sent = 0;
    while (sent < message.size()) {
        const ssize_t put = ::send(channel, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        sent += static_cast<std::size_t>(put);
    }
    return true;
}

// A backstop for the program's own kill, should it not come: processor time past this
// reading's limit ends the reader.
void limitProcessorTime(std::chrono::milliseconds limit) {
    if (limit.count() <= 0) return;
    rusage used{};
    if (::getrusage(RUSAGE_SELF, &used) != 0) return;
    const auto seconds = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                         static_cast<rlim_t>(limit.count() / 1000) + 2;
    const rlimit cap{seconds, seconds + 1};
    (void)::setrlimit(RLIMIT_CPU, &cap);  // best effort: the program kills it anyway
}

// What the process is before any picture comes.
void settle() {
    // Gone when the program's reading thread is, even in the middle of a picture.
    (void)::prctl(PR_SET_PDEATHSIG, SIGKILL);
    // A core file would hold the picture being read.
    const rlimit noCore{0, 0};
    (void)::setrlimit(RLIMIT_CORE, &noCore);
    (void)::prctl(PR_SET_DUMPABLE, 0);
    // Reading waits for every other task of the computer.
    sched_param parameters{};
    if (::sched_setscheduler(0, SCHED_IDLE, &parameters) != 0) (void)::setpriority(PRIO_PROCESS, 0, 19);
    // One picture at a time on one core: libvips would start a thread (and an allocator
    // arena, counted against the address space cap) for each core.
    ::setenv("VIPS_CONCURRENCY", "1", 1);
    (void)::mallopt(M_ARENA_MAX, 1);
    ::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    settle();
    const auto languages = argc == 2 ? languagesFrom(argv[1]) : std::nullopt;
    if (!languages) return 2;
    TextRecognizer recognizer(*languages);
    if (!answer(Protocol::encodeReply(recognizer.ready() ? Protocol::Status::ready : Protocol::Status::unavailable)))
        return 1;
    if (!recognizer.ready()) return 1;

    for (;;) {
        Protocol::RequestHeader header{};
        if (!receive(header.data(), header.size())) return 0;  // the program has let go
        const auto request = Protocol::decodeRequest(header);
        if (!request) return 1;
        std::vector<std::uint8_t> png(request->pictureBytes);
        if (!receive(png.data(), png.size())) return 1;

        limitProcessorTime(request->timeLimit);
        const auto text = recognizer.recognise(png, {.timeLimit = request->timeLimit});
        png = {};
        const std::string reply = text ? Protocol::encodeReply(Protocol::Status::read, cappedRecognizedText(*text))
                                       : Protocol::encodeReply(Protocol::Status::unreadable);
        if (!answer(reply)) return 1;
        // What the engine held for the picture goes back before the next one is waited for.
        (void)::malloc_trim(0);
    }
}
