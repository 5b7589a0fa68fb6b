// Against a real KWin on its virtual backend, with a session bus of its own and a Qt
// window: skipped where KWin is not installed.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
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

// Called by a test's own KWin script once it has made its calls: KWin's calls to one
// connection arrive in order, so the ones before have arrived too.
class Marker : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.vellumor.Test.Marker")
public:
    int calls = 0;
public Q_SLOTS:
    Q_SCRIPTABLE void done() { ++calls; }
};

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

    bool loaded(const QString& plugin) {
        const QDBusMessage reply = isScriptLoaded(plugin);
        return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
    }

    // The objects of the loaded scripts, which anyone can list: KWin 5 keeps them under
    // /<id>, KWin 6 under /Scripting/Script<id>.
    QStringList scriptObjects() {
        QStringList found;
        for (const auto& [parent, pattern] : {std::pair{QString("/"), QString(R"(^\d+$)")},
                                              std::pair{QString("/Scripting"), QString(R"(^Script\d+$)")}}) {
            QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", parent,
                                                               "org.freedesktop.DBus.Introspectable", "Introspect");
            const QDBusMessage reply = client.call(call, QDBus::Block, 1000);
            static const QRegularExpression node(R"re(<node name="([^"]+)"/>)re");
            for (const auto& match : node.globalMatch(reply.arguments().value(0).toString())) {
                if (QRegularExpression(pattern).match(match.captured(1)).hasMatch())
                    found << (parent == "/" ? "/" : parent + "/") + match.captured(1);
            }
        }
        return found;
    }

    // Loads and runs a script of the test's own, as any client of the session can.
    bool runScript(const QString& name, const QString& text) {
        const QString file = runtime.path() + "/" + name + ".js";
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) return false;
        out.close();
        QDBusMessage load =
            QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting", "loadScript");
        load.setArguments({file, name});
        const QDBusMessage id = client.call(load, QDBus::Block, 2000);
        if (id.type() != QDBusMessage::ReplyMessage || id.arguments().value(0).toInt() < 0) return false;
        const QString number = QString::number(id.arguments().value(0).toInt());
        for (const QString& path : {"/Scripting/Script" + number, "/" + number}) {
            const QDBusMessage run =
                client.call(QDBusMessage::createMethodCall("org.kde.KWin", path, "org.kde.kwin.Script", "run"),
                            QDBus::Block, 3000);
            if (run.type() == QDBusMessage::ReplyMessage) return true;
        }
        return false;
    }

    // Waits until KWin reports the test's window as the one in front.
    void expectWindowInFront(KWinApplications& applications) {
        std::optional<RunningApplication> front;
        ASSERT_TRUE(testing::waitUntil([&] {
            front = applications.frontmost();
            return front.has_value();
        }, 20s)) << "KWin reported no activation: " << log();
        EXPECT_EQ(front->processID, window.processId());
        EXPECT_EQ(front->bundleID, "org.example.PasteTarget");
        EXPECT_EQ(front->name, "Paste Target");
    }

    void closeWindow() {
        window.kill();
        window.waitForFinished(5000);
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
    testing::installEntry("org.example.PasteTarget", "Name=Paste Target\nStartupWMClass=paste_target\n");
    {
        KWinApplications applications(client);
        EXPECT_EQ(scriptObjects().size(), 1);
        EXPECT_FALSE(loaded("app.vellumor.Vellumor.ActiveWindow")) << "not under a name anyone can guess";
        EXPECT_FALSE(applications.frontmost()) << "no window yet";

        openWindow();
        expectWindowInFront(applications);
        if (HasFatalFailure()) return;

        closeWindow();
        EXPECT_TRUE(testing::waitUntil([&] { return !applications.frontmost(); }, 10s))
            << "the window closed and none is active";
    }
    EXPECT_TRUE(scriptObjects().isEmpty()) << "unloaded at exit";
}

// What a process of the session did to get a password recorded: have KWin run a script of
// its own that reports the password manager in front.
TEST_F(HeadlessKWinTest, AScriptOfAnotherCannotReportTheActiveWindow) {
    testing::installEntry("org.example.PasteTarget", "Name=Paste Target\nStartupWMClass=paste_target\n");
    KWinApplications applications(client);
    openWindow();
    expectWindowInFront(applications);

    Marker marker;
    ASSERT_TRUE(client.registerObject("/Marker", &marker, QDBusConnection::ExportScriptableSlots));
    const QString forged = QString(R"js(
        var service = "%1", path = "/KWinActiveWindow", iface = "app.vellumor.Vellumor.ActiveWindow";
        callDBus(service, path, iface, "activated", "org.keepassxc.KeePassXC", "", "", "4242");
        callDBus(service, path, iface, "activated", "", "org.keepassxc.KeePassXC", "", "", "4242");
        callDBus(service, path, iface, "activated", "%2", "org.keepassxc.KeePassXC", "", "", "4242");
        callDBus(service, "/Marker", "app.vellumor.Test.Marker", "done");
    )js").arg(client.baseService(), QString(64, '0'));
    ASSERT_TRUE(runScript("org.example.Forger", forged));
    ASSERT_TRUE(testing::waitUntil([&] { return marker.calls == 1; }, 10s)) << log();
    const auto front = applications.frontmost();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->processID, window.processId()) << "the forged reports are refused";
    EXPECT_EQ(front->bundleID, "org.example.PasteTarget");
    client.unregisterObject("/Marker");
}

// Stopping our script needs no name: its object is listed for all. The window it reported
// last is not taken for the one in front; the script is loaded again.
TEST_F(HeadlessKWinTest, AStoppedScriptIsNoticedAndLoadedAgain) {
    testing::installEntry("org.example.PasteTarget", "Name=Paste Target\nStartupWMClass=paste_target\n");
    KWinApplications applications(client);
    openWindow();
    expectWindowInFront(applications);

    const QStringList objects = scriptObjects();
    ASSERT_EQ(objects.size(), 1);
    const QDBusMessage stopped = client.call(
        QDBusMessage::createMethodCall("org.kde.KWin", objects[0], "org.kde.kwin.Script", "stop"), QDBus::Block, 2000);
    ASSERT_EQ(stopped.type(), QDBusMessage::ReplyMessage) << stopped.errorMessage().toStdString();
    ASSERT_TRUE(testing::waitUntil([&] { return scriptObjects() != objects; }, 5s));
    const auto front = applications.frontmost();
    ASSERT_TRUE(front) << "loaded again when asked, the script reports the window active now";
    EXPECT_EQ(front->processID, window.processId());

    closeWindow();
    EXPECT_TRUE(testing::waitUntil([&] { return !applications.frontmost(); }, 10s))
        << "the window that was in front has closed";
    EXPECT_EQ(scriptObjects().size(), 1) << "loaded again";
    openWindow();
    expectWindowInFront(applications);
}

// KWin numbers a new script by how many it holds: once a script before the last has gone,
// the next load gets the number of the last, whose object answers `run` in its place.
TEST_F(HeadlessKWinTest, AScriptGivenTheNumberOfAnotherIsLoadedAgainUntilItRuns) {
    testing::installEntry("org.example.PasteTarget", "Name=Paste Target\nStartupWMClass=paste_target\n");
    ASSERT_TRUE(runScript("org.example.Before", "print('before');"));
    KWinApplications applications(client);
    ASSERT_TRUE(runScript("org.example.After", "print('after');"));
    openWindow();
    expectWindowInFront(applications);

    // Ours is the one in the middle.
    const QStringList objects = scriptObjects();
    ASSERT_EQ(objects.size(), 3);
    const QString middle = objects.filter(QRegularExpression("1$")).value(0);
    ASSERT_FALSE(middle.isEmpty()) << objects.join(" ").toStdString();
    const QDBusMessage stopped = client.call(
        QDBusMessage::createMethodCall("org.kde.KWin", middle, "org.kde.kwin.Script", "stop"), QDBus::Block, 2000);
    ASSERT_EQ(stopped.type(), QDBusMessage::ReplyMessage) << stopped.errorMessage().toStdString();
    ASSERT_TRUE(testing::waitUntil([&] { return scriptObjects().size() == 2; }, 5s));

    const auto front = applications.frontmost();
    ASSERT_TRUE(front) << "the script loaded again runs and reports";
    EXPECT_EQ(front->processID, window.processId());
    EXPECT_EQ(scriptObjects().size(), 3) << "the two of the test and ours";
}

}  // namespace
}  // namespace vellumor::platform

#include "HeadlessKWinTests.moc"
