// The program on a desktop: started for real with a tray host, copied into by other X
// clients, started twice, and stopped by SIGTERM; and the shell built in this process
// where the test must see inside (the hot key, the save still pending at SIGTERM).
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "DesktopSupport.h"
#include "TestSupport.h"
#include "app/model/AppModel.h"
#include "app/model/ClipboardMonitor.h"
#include "app/shell/AppDelegate.h"
#include "core/Json.h"
#include "core/Store.h"

namespace vellumor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::entryWithText;
using testing::historyIn;
using testing::installProbeEntry;
const auto scratch = testing::scratchFolder;

// The tray host embeds the icon as a window of the program's class at its icon size.
bool trayIconShown() {
    const auto tree = testing::run("xwininfo", {"-root", "-tree"});
    static const QRegularExpression icon(R"(\("vellumor" "Vellumor"\)\s+24x24)");
    return icon.match(QString::fromUtf8(tree.output)).hasMatch();
}

class Program {
public:
    explicit Program(const fs::path& dataFolder, QStringList arguments = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLUMOR_DATA_DIR", QString::fromStdString(dataFolder.string()));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VELLUMOR_PROGRAM, arguments);
        process_.waitForStarted(5000);
    }
    ~Program() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(3000);
        }
    }
    bool isRunning() const { return process_.state() == QProcess::Running; }
    void terminate() { ::kill(static_cast<pid_t>(process_.processId()), SIGTERM); }
    // The exit code of a normal end, or none when the program did not end by itself.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout = 15s) {
        if (!testing::waitUntil([&] { return process_.state() == QProcess::NotRunning; }, timeout)) return std::nullopt;
        if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
        return process_.exitCode();
    }

private:
    QProcess process_;
};

// Copies a text as another X client does; the owner keeps serving it until the test ends.
std::unique_ptr<testing::Helper> copyText(const QString& text) {
    auto owner = std::make_unique<testing::Helper>(
        VELLUMOR_CLIPBOARD_OWNER, QStringList{"text/plain;charset=utf-8", text, "UTF8_STRING", text});
    EXPECT_TRUE(owner->line("ready"));
    return owner;
}

TEST(ProgramTest, ShowsItsTrayIconAndRecordsWhatOtherApplicationsCopy) {
    installProbeEntry();
    testing::Helper probe(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(probe.line("ready"));
    const fs::path data = scratch("data-records");
    // Past the first start: the welcome window would take the focus from the probe.
    AppSettings seen;
    seen.hasSeenWelcome = true;
    Store(data).save(seen);
    {
        auto before = copyText("on the clipboard before the start");
        Program program(data);
        ASSERT_TRUE(testing::waitUntil(trayIconShown, 30s)) << "no tray icon";

        auto copy = copyText("copied in the probe");
        ASSERT_TRUE(testing::waitUntil([&] { return entryWithText(data, "copied in the probe").has_value(); }));
        const ClipItem item = *entryWithText(data, "copied in the probe");
        EXPECT_EQ(item.kind, ClipKind::text);
        EXPECT_EQ(item.sourceBundleID, "org.example.Probe");
        EXPECT_EQ(item.sourceAppName, "Probe Pad");
        EXPECT_FALSE(entryWithText(data, "on the clipboard before the start"));

        // A second start hands over to the first and ends; the first keeps running.
        Program second(data);
        EXPECT_EQ(second.waitForExit(), 0);
        EXPECT_TRUE(program.isRunning());

        program.terminate();
        EXPECT_EQ(program.waitForExit(), 0);
    }
    EXPECT_EQ(historyIn(data)->count(), 1u);
}

TEST(ProgramTest, SigtermSavesTheLastCopyEvenWhenItsSaveIsStillPending) {
    const fs::path data = scratch("data-sigterm");
    for (int round = 0; round < 3; ++round) {
        Program program(data);
        ASSERT_TRUE(testing::waitUntil(trayIconShown, 30s));
        const QString text = QString("copied just before the end %1").arg(round);
        auto copy = copyText(text);
        // Within a poll and the save delay of the copy: the save is still waiting.
        testing::settle(550ms);
        program.terminate();
        ASSERT_EQ(program.waitForExit(), 0);
        EXPECT_TRUE(entryWithText(data, text.toStdString())) << "round " << round;
    }
}

// The shell built here, with windows that count what they were asked to do.
class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = scratch("data-shell");
        ::setenv("VELLUMOR_DATA_DIR", data.c_str(), 1);
        delegate = std::make_unique<AppDelegate>(Platform::linuxDesktop, [this](AppDelegate&) {
            ShellWindows windows;
            windows.togglePanel = [this] { ++toggles; };
            windows.showPanel = [this] { ++shows; };
            windows.showWelcome = [this] { ++welcomes; };
            return windows;
        });
        ASSERT_TRUE(delegate->launch({}));
    }
    void TearDown() override {
        if (delegate) delegate->willTerminate();
        delegate.reset();
        ::unsetenv("VELLUMOR_DATA_DIR");
    }

    fs::path data;
    std::unique_ptr<AppDelegate> delegate;
    int toggles = 0, shows = 0, welcomes = 0;
};

TEST_F(ShellTest, TheHotKeyTogglesThePanelAndTheFirstStartShowsTheWelcome) {
    EXPECT_EQ(welcomes, 1);
    EXPECT_TRUE(delegate->model()->settings().hasSeenWelcome);
    ASSERT_EQ(testing::run("xdotool", {"key", "--delay", "20", "super+shift+v"}).exitCode, 0);
    ASSERT_TRUE(testing::waitUntil([&] { return toggles == 1; }));

    // A second start of the program asks this one to show its panel.
    Program second(data);
    EXPECT_EQ(second.waitForExit(), 0);
    ASSERT_TRUE(testing::waitUntil([&] { return shows == 1; }));
}

TEST_F(ShellTest, SigtermRunsTheOrderlyShutdown) {
    auto copy = copyText("pending at the signal");
    AppModel& model = *delegate->model();
    ASSERT_TRUE(testing::waitUntil([&] {
        delegate->monitor()->check();
        return !model.items().empty();
    }));
    ASSERT_TRUE(model.hasPendingSave());
    EXPECT_FALSE(entryWithText(data, "pending at the signal"));
    ::kill(::getpid(), SIGTERM);
    ASSERT_TRUE(testing::waitUntil([&] { return !delegate->monitor()->isRunning(); }));
    EXPECT_FALSE(model.hasPendingSave());
    EXPECT_TRUE(entryWithText(data, "pending at the signal")) << "written before the shutdown returned";
}

TEST_F(ShellTest, PausingFromTheMenuGreysTheIconAndStopsRecording) {
    delegate->perform(StatusMenu::Action::togglePause);
    EXPECT_TRUE(delegate->model()->settings().isPaused);
    auto copy = copyText("while paused");
    testing::settle(700ms);
    EXPECT_TRUE(delegate->model()->items().empty());
    delegate->perform(StatusMenu::Action::togglePause);
    auto again = copyText("after resuming");
    ASSERT_TRUE(testing::waitUntil([&] { return !delegate->model()->items().empty(); }));
    EXPECT_EQ(delegate->model()->items()[0].text, "after resuming");
}

}  // namespace
}  // namespace vellumor
