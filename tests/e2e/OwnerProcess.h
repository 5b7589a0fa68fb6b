// A clipboard owner of the tests' own, whatever the desktop: a helper program that takes
// the clipboard, prints "ready", and then a line for everything that happens to it.
#pragma once

#include <QProcess>
#include <QStringList>
#include <chrono>

#include "TestSupport.h"

namespace vellumor::e2e {

class OwnerProcess {
public:
    OwnerProcess(const QString& program, const QStringList& arguments) {
        process_.start(program, arguments);
        process_.waitForStarted(5000);
    }
    ~OwnerProcess() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    OwnerProcess(const OwnerProcess&) = delete;
    OwnerProcess& operator=(const OwnerProcess&) = delete;

    bool waitForLine(const QString& prefix, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        return testing::waitUntil([&] { return hasLine(prefix) || process_.state() == QProcess::NotRunning; },
                                  timeout) &&
               hasLine(prefix);
    }
    bool ready() { return waitForLine("ready"); }
    const QStringList& lines() {
        output_ += process_.readAllStandardOutput();
        while (true) {
            const auto end = output_.indexOf('\n');
            if (end < 0) break;
            lines_ << QString::fromUtf8(output_.left(end));
            output_.remove(0, end + 1);
        }
        return lines_;
    }
    bool hasLine(const QString& prefix) {
        for (const QString& line : lines())
            if (line.startsWith(prefix)) return true;
        return false;
    }
    // What follows `prefix` on each line that starts with it.
    QStringList after(const QString& prefix) {
        QStringList out;
        for (const QString& line : lines())
            if (line.startsWith(prefix)) out << line.mid(prefix.size());
        return out;
    }

private:
    QProcess process_;
    QByteArray output_;
    QStringList lines_;
};

}  // namespace vellumor::e2e
