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

#include "OwnerProcess.h"
#include "Program.h"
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

// The program on the X session: up once its tray icon shows.
class Program : public ProgramProcess {
public:
    using ProgramProcess::ProgramProcess;

    // Up with its tray icon, so the clipboard monitor runs.
    bool waitUntilReady() { return waitUntil([&] { return !isRunning() || trayIconShown(); }, 20s) && isRunning(); }
    // A second start of the program asks this one to show its panel and ends; showing it
    // needs the program's event loop. Asked once, the panel is on the screen, also right
    // after it was hidden. Escape hides it again.
    bool opensItsPanelOnASecondStart(const fs::path& data) {
        {
            Program second(data);
            if (second.waitForExit(10s) != 0) return false;
        }
        if (!waitUntil([&] { return panelShown(pid()); }, 10s)) return false;
        testing::run("xdotool", {"key", "Escape"});
        return waitUntil([&] { return !panelShown(pid()); }, 5s);
    }
};

// A clipboard owner on the bare X protocol; remembers every target it was asked for.
class Owner : public OwnerProcess {
public:
    explicit Owner(const QStringList& arguments) : OwnerProcess(VELLUMOR_HOSTILE_OWNER, arguments) {}
    QStringList requested() { return after("requested "); }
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
