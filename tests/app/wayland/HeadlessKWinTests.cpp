// Against a real KWin on its virtual backend, with a session bus of its own and a Qt
// window: skipped where KWin is not installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "DesktopEntryFiles.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "app/platform/wayland/KWinApplications.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;

// KWin is started with this name as its --socket and the window gets it as WAYLAND_DISPLAY. The
// two must agree, or the window finds no display.
const QString waylandSocket = "wayland-vellumor-test";

// Each test has its own runtime folder, bus and KWin. GoogleTest runs TearDown even after a skip
// or a failed assertion in SetUp, so TearDown has to cope with processes that never started and a
// bus that was never made.
class HeadlessKWinTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString installed = QStandardPaths::findExecutable("kwin_wayland");
        if (installed.isEmpty()) GTEST_SKIP() << "kwin_wayland is not installed";
        ASSERT_TRUE(runtime.isValid());
        const QString folder = runtime.path();
        QDir().mkpath(folder + "/home");
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        // The bus comes before KWin because environment() hands its address to the child
        // processes.
        bus.emplace();
        address = bus->address();
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";

        // A copy of the program: the installed one carries a file capability (to raise its
        // limit of open files) that a container may not grant, and then cannot start.
        const QString program = folder + "/kwin_wayland";
        // QFile::copy takes over the content and the permission bits but not the extended
        // attributes, which is where a file capability is kept.
        ASSERT_TRUE(QFile::copy(installed, program));
        kwin.setProcessEnvironment(environment());
        // With the channels merged, KWin's error output also lands in kwin.log, which log() adds
        // to the failure messages.
        kwin.setProcessChannelMode(QProcess::MergedChannels);
        kwin.setStandardOutputFile(folder + "/kwin.log");
        kwin.start(program, {"--virtual", "--no-lockscreen", "--no-global-shortcuts", "--socket", waylandSocket,
                             "--width", "1280", "--height", "720"});
        ASSERT_TRUE(kwin.waitForStarted(5000));

        client = QDBusConnection::connectToBus(address, "kwin-test-client");
        ASSERT_TRUE(client.isConnected());
        // waitForStarted only tells that the process exists. The workspace comes up later, so the
        // scripting object is polled for up to 20 seconds.
        ASSERT_TRUE(testing::waitUntil([&] { return scriptingAnswers(); }, 20s)) << "KWin did not start: " << log();
    }

    // The order is the reverse of SetUp: the window goes before its compositor, and the bus last,
    // after KWin and the client that use it.
    void TearDown() override {
        if (window.state() != QProcess::NotRunning) {
            window.kill();
            window.waitForFinished(5000);
        }
        // The state is checked first because processId() is 0 for a process that is not running,
        // and kill with 0 would signal the test's own process group.
        if (kwin.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(kwin.processId()), SIGTERM);
            // KWin has five seconds to end after SIGTERM before it is killed. If it has ended by
            // then, the second wait returns at once.
            if (!kwin.waitForFinished(5000)) kwin.kill();
            kwin.waitForFinished(2000);
        }
        QDBusConnection::disconnectFromBus("kwin-test-client");
        bus.reset();
    }

    std::string log() const {
        QFile file(runtime.path() + "/kwin.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QProcessEnvironment environment() const {
        // It starts empty rather than as a copy of the test's own environment, so the display and
        // bus of a desktop session that runs the tests do not reach the children.
        QProcessEnvironment environment;
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("HOME", runtime.path() + "/home");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", address);
        environment.insert("LC_ALL", "C.UTF-8");
        return environment;
    }

    // KWin's scripting object is there once KWin has set up its workspace.
    bool scriptingAnswers() {
        // The plugin's name does not matter here: an answer of false is a reply too, while a
        // missing service or object gives an error message.
        return isScriptLoaded("none").type() == QDBusMessage::ReplyMessage;
    }

    QDBusMessage isScriptLoaded(const QString& plugin) {
        QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                                           "isScriptLoaded");
        call.setArguments({plugin});
        return client.call(call, QDBus::Block, 1000);
    }

    bool ourScriptLoaded() {
        const QDBusMessage reply = isScriptLoaded("app.vellumor.Vellumor.ActiveWindow");
        // An error counts as not loaded. value(0) of an empty argument list is an invalid variant,
        // which toBool turns into false.
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // A Qt window on KWin's display; Qt names it after the program, "paste_target".
    void openWindow() {
        QProcessEnvironment windowEnvironment = environment();
        windowEnvironment.insert("WAYLAND_DISPLAY", waylandSocket);
        windowEnvironment.insert("QT_QPA_PLATFORM", "wayland");
        windowEnvironment.insert("ASAN_OPTIONS", "detect_leaks=0");
        window.setProcessEnvironment(windowEnvironment);
        window.setStandardOutputFile(QProcess::nullDevice());
        window.setStandardErrorFile(QProcess::nullDevice());
        window.start(VELLUMOR_PASTE_TARGET);
        ASSERT_TRUE(window.waitForStarted(5000));
    }

    QTemporaryDir runtime;
    std::optional<testing::PrivateSessionBus> bus;
    QProcess kwin, window;
    QString address;
    QDBusConnection client{QString()};
};

TEST_F(HeadlessKWinTest, KWinReportsTheActiveWindowUntilTheScriptIsUnloaded) {
    // The window calls itself paste_target, which is not the entry's ID. StartupWMClass is what
    // links the two.
    testing::installEntry("org.example.PasteTarget", "Name=Paste Target\nStartupWMClass=paste_target\n");
    {
        // The inner scope destroys this object before the last check, which needs the script to be
        // unloaded.
        KWinApplications applications(client);
        EXPECT_TRUE(ourScriptLoaded());
        EXPECT_FALSE(applications.frontmost()) << "no window yet";

        openWindow();
        std::optional<RunningApplication> front;
        ASSERT_TRUE(testing::waitUntil([&] {
            front = applications.frontmost();
            return front.has_value();
        }, 20s)) << "KWin reported no activation: " << log();
        EXPECT_EQ(front->processID, window.processId());
        EXPECT_EQ(front->bundleID, "org.example.PasteTarget");
        EXPECT_EQ(front->name, "Paste Target");

        window.kill();
        window.waitForFinished(5000);
        EXPECT_TRUE(testing::waitUntil([&] { return !applications.frontmost(); }, 10s))
            << "the window closed and none is active";
    }
    EXPECT_FALSE(ourScriptLoaded()) << "unloaded at exit";
}

}  // namespace
}  // namespace vellumor::platform
