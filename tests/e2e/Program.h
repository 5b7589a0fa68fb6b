// The program binary as a process of the test, whatever desktop it runs on: started on a
// scratch data folder, signalled, killed and waited for. How a desktop shows that it is
// up is the business of that desktop's tests.
#pragma once

#include <QProcess>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "DesktopSupport.h"
#include "TestSupport.h"

namespace vellumor::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A fresh folder in the scratch home; with settings that say the welcome was seen, and the
// mark of the notice for desktops without a tray given, so no window of the program takes
// the focus from the application a test copies in.
inline fs::path dataFolder(const std::string& name) {
    const fs::path path = testing::scratchFolder(name);
    std::ofstream(path / "settings.json") << R"({"hasSeenWelcome":true})";
    std::ofstream(path / ".no-tray-told");
    return path;
}

class ProgramProcess {
public:
    // `extra`: more variables, as NAME=value; `program`: another copy of the program.
    explicit ProgramProcess(const fs::path& data, const QStringList& extra = {},
                            const QString& program = VELLUMOR_PROGRAM) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLUMOR_DATA_DIR", QString::fromStdString(data.string()));
        for (const QString& variable : extra) environment.insert(variable.section('=', 0, 0), variable.section('=', 1));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, {});
        process_.waitForStarted(5000);
    }
    ~ProgramProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    ProgramProcess(const ProgramProcess&) = delete;
    ProgramProcess& operator=(const ProgramProcess&) = delete;

    bool isRunning() const { return process_.state() == QProcess::Running; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    void signal(int number) { ::kill(pid(), number); }
    void kill() {
        signal(SIGKILL);
        process_.waitForFinished(5000);
    }
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 15s) {
        if (!testing::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout))
            return std::nullopt;
        if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
        return process_.exitCode();
    }
    // Resident memory in KiB, from /proc.
    long residentKiB() const {
        std::ifstream status("/proc/" + std::to_string(pid()) + "/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
        return -1;
    }

private:
    QProcess process_;
};

}  // namespace vellumor::e2e
