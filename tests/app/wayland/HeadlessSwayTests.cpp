// Against a real sway on the headless backend, with foot windows: skipped where sway is
// not installed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <future>
#include <thread>

#include "DesktopEntryFiles.h"
#include "TestSupport.h"
#include "app/platform/wayland/SwayApplications.h"
#include "app/platform/wayland/SwayFrontWindow.h"
#include "app/platform/wayland/SwayGlobalShortcut.h"
#include "app/platform/wayland/ToplevelApplications.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "app/platform/wayland/WaylandPasteboard.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;
// The setpriv arguments in SetUp spell out the same number. If the two differed, the files would
// belong to one user and sway would run as another, unable to enter its own runtime folder.
constexpr uid_t nobody = 65534;  // sway refuses to run as root

// GoogleTest builds a new fixture for each test, so every test has its own runtime folder, its own
// sway and an empty list of clients, and a binding or window left by one test cannot reach the
// next.
class HeadlessSwayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (QStandardPaths::findExecutable("sway").isEmpty() || QStandardPaths::findExecutable("foot").isEmpty())
            GTEST_SKIP() << "sway and foot are not installed";
        ASSERT_TRUE(runtime.isValid());
        const QString folder = runtime.path();
        QDir().mkpath(folder + "/home");
        QFile config(folder + "/sway.conf");
        ASSERT_TRUE(config.open(QIODevice::WriteOnly));
        // BindsTheShortcutAndUnbindsItAtTheEnd needs the Mod4+Shift+b binding here, as the
        // combination that is already taken.
        config.write("output HEADLESS-1 resolution 1280x720\nxwayland disable\n"
                     "set $mod Mod4\nbindsym $mod+Shift+b exec true\n");
        // Closing writes out what is still buffered, so sway reads the whole configuration.
        config.close();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // env -i drops the caller's environment, so a desktop session the tests run in cannot leak
        // its display or sway socket into this one. The WLR variables let sway start without a
        // screen, input devices or a graphics card.
        QStringList command{"env", "-i", "PATH=/usr/bin:/bin", "HOME=" + folder + "/home",
                            "XDG_RUNTIME_DIR=" + folder, "WLR_BACKENDS=headless", "WLR_LIBINPUT_NO_DEVICES=1",
                            "WLR_RENDERER=pixman", "sway", "-c", folder + "/sway.conf"};
        // Only root can give files away and change user. The files change owner before sway
        // starts, since it reads its configuration and creates its sockets as the new user.
        if (::geteuid() == 0) {
            for (const QString& path : {folder, folder + "/home", folder + "/sway.conf"})
                ASSERT_EQ(::chown(path.toLocal8Bit().constData(), nobody, nobody), 0);
            // setpriv and env each replace themselves with the program they run, so processId() is
            // sway's own and the SIGTERM in TearDown reaches it.
            command = QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command;
            sway.start("setpriv", command);
        } else {
            // The list is passed by reference, so start sees it without "env", whichever argument
            // is evaluated first.
            sway.start(command.takeFirst(), command);
        }
        ASSERT_TRUE(sway.waitForStarted(5000));
        ASSERT_TRUE(testing::waitUntil([&] {
            // Sockets are neither files nor folders to QDir; only the System filter lists them.
            const QStringList sockets = QDir(folder).entryList({"sway-ipc.*.sock"}, QDir::System);
            if (sockets.isEmpty()) return false;
            socket = (folder + "/" + sockets.first()).toStdString();
            // The socket's file may be there before sway serves it, so the wait ends only when
            // sway has answered a request.
            return SwayIpc(socket).version().has_value();
        }, 10s)) << "sway did not start";
    }

    // Clients end before the compositor they are connected to. This also runs when SetUp skipped
    // or failed, when there may be no clients and no sway.
    void TearDown() override {
        for (auto& window : windows) {
            window->kill();
            window->waitForFinished(5000);
        }
        windows.clear();
        if (sway.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(sway.processId()), SIGTERM);
        sway.waitForFinished(5000);
    }

    // A client of the headless sway: a foot window with this app_id, or another program.
    QProcess& startClient(const QString& program, const QStringList& arguments) {
        // The processes live on the heap, so the references handed out stay valid when the vector
        // grows.
        auto& client = windows.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment;
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("HOME", runtime.path() + "/home");
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        // The folder is new, so no other compositor can hold this name in it. The tests that open
        // a connection of their own use the same socket by its path.
        environment.insert("WAYLAND_DISPLAY", "wayland-1");
        client->setProcessEnvironment(environment);
        client->start(program, arguments);
        client->waitForStarted(5000);
        return *client;
    }
    // The window closes by itself when sleep ends after 60 seconds, so a test must be done with it
    // by then.
    QProcess& openWindow(const QString& appID) { return startClient("foot", {"--app-id=" + appID, "sleep", "60"}); }

    // Asks again for up to ten seconds, calling dispatch before each look for sources that must
    // read their events first. A pid of 0 accepts any window. On a time-out the last answer comes
    // back as it is.
    std::optional<RunningApplication> waitForFrontmost(Applications& applications, qint64 pid,
                                                       const std::function<void()>& dispatch = [] {}) {
        std::optional<RunningApplication> found;
        testing::waitUntil([&] {
            dispatch();
            found = applications.frontmost();
            return found && (pid == 0 || found->processID == pid);
        }, 10s);
        return found;
    }

    // Declared first and so destroyed last: the folder is removed after the processes that use it.
    QTemporaryDir runtime;
    QProcess sway;
    std::string socket;
    std::vector<std::unique_ptr<QProcess>> windows;
};

TEST_F(HeadlessSwayTest, BindsTheShortcutAndUnbindsItAtTheEnd) {
    const SwayIpc ipc(socket);
    {
        // The inner block ends the shortcut's life before the last check, which looks for what its
        // destructor left behind.
        SwayGlobalShortcut shortcut(socket, "/usr/bin/true");
        EXPECT_FALSE(shortcut.registerHotkey({11, {Hotkey::Modifiers::shift | Hotkey::Modifiers::command}}))
            << "Super+Shift+B is the configuration's";
        ASSERT_TRUE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
        // Unbinding succeeds only for a binding that exists.
        EXPECT_TRUE(ipc.runCommand("unbindcode Mod4+Shift+55").success);
        // The binding was just removed from outside, and registering the same hotkey again must
        // still succeed.
        ASSERT_TRUE(shortcut.registerHotkey(Hotkey::defaultHotkey()));
    }
    const auto gone = ipc.runCommand("unbindcode Mod4+Shift+55");
    EXPECT_FALSE(gone.success);
    // The text is checked too, so that a command failing for another reason does not pass for a
    // missing binding.
    EXPECT_NE(gone.error.find("Could not find binding"), std::string::npos) << gone.error;
}

TEST_F(HeadlessSwayTest, TheFocusedWindowIsFrontmostAndAnotherCanBeActivated) {
    testing::installEntry("org.example.FootOne", "Name=Foot One\n");
    SwayApplications applications(socket);
    QProcess& one = openWindow("org.example.FootOne");
    auto first = waitForFrontmost(applications, one.processId());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bundleID, "org.example.FootOne");
    EXPECT_EQ(first->name, "Foot One");

    QProcess& two = openWindow("org.example.FootTwo");
    auto second = waitForFrontmost(applications, two.processId());
    ASSERT_TRUE(second) << "a new window takes the focus";
    EXPECT_EQ(second->bundleID, "org.example.FootTwo");
    // The lookup ignores case and also finds a window that has lost the focus.
    EXPECT_EQ(applications.running("ORG.EXAMPLE.FOOTONE"), first);

    EXPECT_TRUE(applications.activate(*first));
    EXPECT_TRUE(waitForFrontmost(applications, one.processId()));

    one.kill();
    one.waitForFinished(5000);
    ASSERT_TRUE(testing::waitUntil([&] { return !applications.running("org.example.FootOne"); }, 10s));
    EXPECT_FALSE(applications.activate(*first)) << "its window has gone";
}

TEST_F(HeadlessSwayTest, ForeignToplevelsTellTheActiveWindow) {
    QProcess& one = openWindow("org.example.FootOne");
    // Used only to wait until the window is mapped and focused, so that it exists before the
    // connection below is opened. The unique_ptr gives the temporary an address to pass by
    // reference, and it lives until the statement ends.
    ASSERT_TRUE(waitForFrontmost(*std::make_unique<SwayApplications>(socket), one.processId()));
    auto connection = WaylandConnection::open(runtime.path().toStdString() + "/wayland-1");
    ASSERT_TRUE(connection);
    ToplevelApplications applications(*connection);
    auto dispatch = [&] { connection->roundtrip(); };

    // Known at once: the windows that existed before.
    auto first = applications.frontmost();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bundleID, "org.example.FootOne");
    // With no process to compare, the waits below go by bundleID or by the whole value.
    EXPECT_EQ(first->processID, 0) << "the protocol tells no process";

    QProcess& two = openWindow("org.example.FootTwo");
    ASSERT_TRUE(testing::waitUntil([&] {
        dispatch();
        auto front = applications.frontmost();
        return front && front->bundleID == "org.example.FootTwo";
    }, 10s));

    EXPECT_TRUE(applications.activate(*first));
    ASSERT_TRUE(testing::waitUntil([&] {
        dispatch();
        return applications.frontmost() == first;
    }, 10s));

    two.kill();
    two.waitForFinished(5000);
    ASSERT_TRUE(testing::waitUntil([&] {
        dispatch();
        return !applications.running("org.example.FootTwo");
    }, 10s));
    EXPECT_EQ(applications.running("org.example.FootOne"), first);
}

// The thread that handles the announcements is held while a copy is made and the focus
// moves on, as a loaded machine may hold it: the copy is still the first window's.
TEST_F(HeadlessSwayTest, ACopyIsCreditedToTheWindowFocusedWhenSwayAnnouncedItHoweverLateItIsHandled) {
    // Hides the fixture's process of the same name for the rest of this test.
    SwayApplications sway(socket);
    QProcess& one = openWindow("org.example.FootOne");
    ASSERT_TRUE(waitForFrontmost(sway, one.processId()));
    QProcess& two = openWindow("org.example.FootTwo");
    const auto second = waitForFrontmost(sway, two.processId());
    ASSERT_TRUE(second);
    const auto first = sway.running("org.example.FootOne");
    ASSERT_TRUE(first);
    // Both windows are open and the first has the focus again, so the copy is made there and the
    // focus has somewhere to move.
    ASSERT_TRUE(sway.activate(*first));
    ASSERT_TRUE(waitForFrontmost(sway, one.processId()));

    auto connection = WaylandConnection::open(runtime.path().toStdString() + "/wayland-1");
    ASSERT_TRUE(connection);
    WaylandPasteboard pasteboard(*connection, {}, std::make_unique<SwayFrontWindow>(*connection, socket));
    const auto before = pasteboard.changeCount();
    std::promise<void> release;
    std::atomic<bool> held = false;
    // Asked for from a thread of its own, so the test can go on even if onAnnouncementThread
    // returns only after its function has.
    std::thread holder([&] {
        connection->onAnnouncementThread([&] {
            held = true;
            release.get_future().wait();
        });
    });
    ASSERT_TRUE(testing::waitUntil([&] { return held.load(); }));
    // In the foreground wl-copy remains our child, so TearDown can end it.
    startClient("wl-copy", {"--foreground", "copied in the first window"});
    // Pasted elsewhere, so sway has made it the selection; wl-copy takes a moment to offer it.
    const bool pasted = testing::waitUntil([&] {
        QProcess& paste = startClient("wl-paste", {"--no-newline"});
        return paste.waitForFinished(5000) && paste.readAllStandardOutput() == "copied in the first window";
    }, 10s);
    const bool moved = sway.activate(*second) && waitForFrontmost(sway, two.processId());
    release.set_value();
    holder.join();
    // Checked only after the join: an ASSERT returning before it would destroy a joinable
    // std::thread, which ends the program.
    ASSERT_TRUE(pasted);
    ASSERT_TRUE(moved);

    ASSERT_TRUE(testing::waitUntil([&] { return pasteboard.changeCount() != before; }));
    const auto origin = pasteboard.changeOrigin();
    ASSERT_TRUE(origin && origin->front);
    // The second window had the focus before the held thread was released, so asking sway for the
    // focus at that point would have named FootTwo.
    EXPECT_EQ(origin->front->bundleID, "org.example.FootOne");
    EXPECT_EQ(origin->front->processID, one.processId()) << "its process, though no longer focused";
}

}  // namespace
}  // namespace vellumor::platform
