// The program as a user runs it: its binary started on a private X server with a tray
// host, copied into by other X clients, stopped by signals, its data folder read back.
#pragma once

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "DesktopSupport.h"
#include "TestSupport.h"
#include "core/Json.h"
#include "core/History.h"
#include "core/Models.h"

namespace vellumor::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::entriesIn;
using testing::entryWithText;
using testing::historyIn;
using testing::installProbeEntry;
using testing::waitUntil;

// A fresh folder in the scratch home; with settings that say the welcome was seen, so no
// window of the program takes the focus from the application a test copies in.
inline fs::path dataFolder(const std::string& name) {
    const fs::path path = testing::scratchFolder(name);
    std::ofstream(path / "settings.json") << R"({"hasSeenWelcome":true})";
    return path;
}

// The tray host embeds the icon as a window of the program's class at its icon size.
inline bool trayIconShown() {
    const auto tree = testing::run("xwininfo", {"-root", "-tree"});
    static const QRegularExpression icon(R"(\("vellumor" "Vellumor"\)\s+24x24)");
    return icon.match(QString::fromUtf8(tree.output)).hasMatch();
}

// Whether a window of process `pid` larger than a tray icon is on the screen: the panel,
// which grabs the keyboard as a pop-up rather than taking the focus.
inline bool panelShown(pid_t pid) {
    const auto windows = testing::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    static const QRegularExpression size(R"(Width:\s+(\d+))");
    for (const QByteArray& id : windows.output.split('\n')) {
        if (id.trimmed().isEmpty()) continue;
        const auto info = testing::run("xwininfo", {"-id", QString::fromUtf8(id.trimmed())});
        const auto match = size.match(QString::fromUtf8(info.output));
        if (match.hasMatch() && match.captured(1).toInt() > 100) return true;
    }
    return false;
}

class Program {
public:
    explicit Program(const fs::path& data) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLUMOR_DATA_DIR", QString::fromStdString(data.string()));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VELLUMOR_PROGRAM, {});
        process_.waitForStarted(5000);
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Up with its tray icon, so the clipboard monitor runs.
    bool waitUntilReady() { return waitUntil([&] { return !isRunning() || trayIconShown(); }, 20s) && isRunning(); }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    pid_t pid() const { return static_cast<pid_t>(process_.processId()); }
    void signal(int number) { ::kill(pid(), number); }
    void kill() {
        signal(SIGKILL);
        process_.waitForFinished(5000);
    }
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 15s) {
        if (!waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout)) return std::nullopt;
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
    // A second start of the program asks this one to show its panel and ends; showing it
    // needs the program's event loop. Escape hides it again.
    bool opensItsPanelOnASecondStart(const fs::path& data) {
        {
            Program second(data);
            if (second.waitForExit(10s) != 0) return false;
        }
        if (!waitUntil([&] { return panelShown(pid()); }, 10s)) return false;
        testing::run("xdotool", {"key", "Escape"});
        return waitUntil([&] { return !panelShown(pid()); }, 5s);
    }

private:
    QProcess process_;
};

// A clipboard owner on the bare X protocol; remembers every target it was asked for.
class Owner {
public:
    explicit Owner(const QStringList& arguments) {
        process_.start(VELLUMOR_HOSTILE_OWNER, arguments);
        process_.waitForStarted(5000);
    }
    ~Owner() {
        process_.kill();
        process_.waitForFinished(2000);
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;

    bool waitForLine(const QString& prefix, std::chrono::milliseconds timeout = 10s) {
        return waitUntil([&] { return hasLine(prefix) || process_.state() == QProcess::NotRunning; }, timeout) &&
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
    QStringList requested() {
        QStringList out;
        for (const QString& line : lines())
            if (line.startsWith("requested ")) out << line.mid(10);
        return out;
    }
    bool hasLine(const QString& prefix) {
        for (const QString& line : lines())
            if (line.startsWith(prefix)) return true;
        return false;
    }

private:
    QProcess process_;
    QByteArray output_;
    QStringList lines_;
};

inline std::unique_ptr<Owner> copy(const QStringList& arguments) {
    auto owner = std::make_unique<Owner>(arguments);
    EXPECT_TRUE(owner->ready()) << arguments.join(' ').toStdString();
    return owner;
}

inline std::unique_ptr<Owner> copyText(const QString& text) {
    return copy({"UTF8_STRING", text, "text/plain;charset=utf-8", text});
}

}  // namespace vellumor::e2e
