// The tests' own compositor (DataControlCompositor.cpp) as a child process: commands go to
// its standard input, what its clients did comes back as lines.
#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include "TestSupport.h"

namespace vellumor::testing {

class DataControlCompositor {
public:
    explicit DataControlCompositor(const QStringList& options = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime_.path());
        process_.setProcessEnvironment(environment);
        process_.start(VELLUMOR_DATA_CONTROL_COMPOSITOR, QStringList{"wayland-test"} + options);
        ready_ = process_.waitForStarted(5000) && waitForLine("ready");
    }
    ~DataControlCompositor() {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(3000)) process_.kill();
    }
    DataControlCompositor(const DataControlCompositor&) = delete;
    DataControlCompositor& operator=(const DataControlCompositor&) = delete;

    bool ready() const { return ready_; }
    // The socket, as an absolute path.
    std::string socket() const { return (runtime_.path() + "/wayland-test").toStdString(); }
    void send(const QByteArray& command) {
        process_.write(command + '\n');
        process_.waitForBytesWritten(1000);
    }
    // The lines so far that start with `prefix`.
    QStringList linesStartingWith(const QString& prefix) {
        output_ += process_.readAllStandardOutput();
        QStringList found;
        for (const QByteArray& line : output_.split('\n'))
            if (line.startsWith(prefix.toUtf8())) found << QString::fromUtf8(line);
        return found;
    }
    bool waitForLine(const QString& line) {
        return waitUntil([&] { return linesStartingWith(line).contains(line); });
    }

private:
    QTemporaryDir runtime_;
    QProcess process_;
    QByteArray output_;
    bool ready_ = false;
};

}  // namespace vellumor::testing
