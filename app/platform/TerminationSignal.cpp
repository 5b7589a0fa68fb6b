/*
 * Turns SIGTERM into an ordinary callback: the signal handler writes a byte into a process-wide
 * pipe, and a notifier on the read end runs the callback from the event loop.
 */
#include "app/platform/TerminationSignal.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>
#include <cerrno>

namespace vellumor::platform {
namespace {

// The handler may only do async-signal-safe work: it writes one byte into a pipe whose
// other end the event loop watches.
int pipeEnds[2] = {-1, -1};

void onSignal(int) {
    // The interrupted code may still be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 't';
    [[maybe_unused]] auto written = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

}  // namespace

TerminationSignal::TerminationSignal(std::function<void()> onTerminate)
    : onTerminate_(std::move(onTerminate)) {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buffer[64];
        // Signals that arrive close together leave several bytes; draining them all gives one
        // callback.
        while (::read(pipeEnds[0], buffer, sizeof buffer) > 0) {
        }
        if (onTerminate_) onTerminate_();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}

TerminationSignal::~TerminationSignal() {
    // Default handling returns before the pipe closes, so no later signal writes to a closed
    // descriptor.
    std::signal(SIGTERM, SIG_DFL);
    delete notifier_;
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

}  // namespace vellumor::platform
