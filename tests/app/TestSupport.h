// Waiting without blocking the event loop: the clipboard, sockets and signals of these
// tests are all served by it. Every wait has a deadline.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QThread>
#include <chrono>
#include <functional>
#include <optional>

namespace vellumor::testing {

using namespace std::chrono_literals;

inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

// Lets late events arrive (a window manager's answer, a queued activation).
inline void settle(std::chrono::milliseconds time = 300ms) {
    waitUntil([] { return false; }, time);
}

struct ProcessResult {
    bool finished = false;
    int exitCode = -1;
    QByteArray output;
};

// Runs a program to its end while the event loop keeps serving.
inline ProcessResult run(const QString& program, const QStringList& arguments,
                         const QByteArray& input = {}, std::chrono::milliseconds timeout = 15s) {
    QProcess process;
    process.start(program, arguments);
    ProcessResult result;
    if (!process.waitForStarted(5000)) return result;
    if (!input.isEmpty()) process.write(input);
    process.closeWriteChannel();
    result.finished = waitUntil([&] { return process.state() == QProcess::NotRunning; }, timeout);
    if (!result.finished) {
        process.kill();
        process.waitForFinished(2000);
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAllStandardOutput();
    return result;
}

// A program that keeps running beside the test (killed at the end of the scope), whose
// output is read line by line.
class Helper {
public:
    Helper(const QString& program, const QStringList& arguments, const QByteArray& input = {},
           bool closeInput = true) {
        process_.start(program, arguments);
        process_.waitForStarted(5000);
        if (!input.isEmpty()) process_.write(input);
        if (closeInput) process_.closeWriteChannel();
    }
    ~Helper() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    qint64 pid() const { return process_.processId(); }
    QProcess& process() { return process_; }
    // Every line of output so far that starts with `prefix`, in order.
    QByteArrayList lines(const QByteArray& prefix) {
        output_ += process_.readAllStandardOutput();
        QByteArrayList found;
        for (const QByteArray& line : output_.split('\n'))
            if (line.startsWith(prefix)) found.push_back(line);
        return found;
    }
    // Waits for a line of output that starts with `prefix`; gives that line.
    std::optional<QByteArray> line(const QByteArray& prefix, std::chrono::milliseconds timeout = 10s) {
        std::optional<QByteArray> found;
        waitUntil([&] {
            output_ += process_.readAllStandardOutput();
            for (const QByteArray& line : output_.split('\n'))
                if (line.startsWith(prefix)) found = line;
            return found.has_value() || process_.state() == QProcess::NotRunning;
        }, timeout);
        output_ += process_.readAllStandardOutput();
        if (!found)
            for (const QByteArray& line : output_.split('\n'))
                if (line.startsWith(prefix)) found = line;
        return found;
    }

private:
    QProcess process_;
    QByteArray output_;
};

// A helper program spoken to a line at a time: each command written is answered by a line.
// Its input stays open for the whole conversation; closing it ends the helper.
class Conversation {
public:
    Conversation(const QString& program, const QStringList& arguments) { process_.start(program, arguments); }
    ~Conversation() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(2000)) process_.kill();
    }
    Conversation(const Conversation&) = delete;
    Conversation& operator=(const Conversation&) = delete;

    // The helper's answer to `command`; empty when it said nothing in time.
    QByteArray ask(const QByteArray& command) {
        process_.write(command + '\n');
        return nextLine();
    }
    // The next line the helper prints, without its line break.
    QByteArray nextLine() {
        waitUntil([&] {
            buffer_ += process_.readAllStandardOutput();
            return buffer_.contains('\n') || process_.state() == QProcess::NotRunning;
        });
        const auto end = buffer_.indexOf('\n');
        if (end < 0) return {};
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        return line;
    }

private:
    QProcess process_;
    QByteArray buffer_;
};

}  // namespace vellumor::testing
