// The program on KWin's Wayland session, installed as `cmake --install` installs it: its
// desktop entry lets KWin give it fake input, and Enter in the panel pastes into the
// window the user was in. Run from the build folder, with no entry, it only copies, unless
// the session has the RemoteDesktop portal (Plasma 6): then the portal types the paste,
// after one consent remembered for the next run.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>
#include <optional>
#include <sys/stat.h>

#include "FakeRemoteDesktopPortal.h"
#include "OwnerProcess.h"
#include "PrivateSessionBus.h"
#include "Program.h"

namespace vellumor::e2e {
namespace {

using testing::entryWithText;
using testing::Helper;
using testing::waitUntil;

const QString socketName = "wayland-vellumor-plasma";
const QString activePath = "/ActiveWindow";
const QString activeInterface = "org.example.VellumorTest.ActiveWindow";

// Evdev codes.
constexpr int enterKey = 28;
constexpr int altKey = 56;
constexpr int vKey = 47;

// The process whose window KWin has activated, as a script of the test's reports it.
class ActiveWindow : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.VellumorTest.ActiveWindow")
public:
    qint64 pid = 0;
public Q_SLOTS:
    Q_SCRIPTABLE void activated(const QString& process) { pid = process.toLongLong(); }
};

// One key at a time through KWin's fake input, from a helper that has a desktop entry
// asking for it.
class Keys {
public:
    Keys() : helper_(VELLUMOR_FAKE_KEYS, {}) {}
    bool ready() {
        if (!ready_) ready_ = helper_.nextLine() == "ready";
        return ready_;
    }
    bool press(int code) { return command("key", code); }
    bool hold(int code) { return command("down", code); }
    bool letGo(int code) { return command("up", code); }

private:
    bool command(const QByteArray& verb, int code) {
        return helper_.ask(verb + ' ' + QByteArray::number(code)) == "done";
    }
    testing::Conversation helper_;
    bool ready_ = false;
};

class PlasmaPasteTest : public ::testing::Test {
protected:
    // The program as `cmake --install` installs it, into a folder of the build.
    static void SetUpTestSuite() {
        const auto result = testing::run(VELLUMOR_CMAKE, {"--install", VELLUMOR_BUILD_DIR, "--prefix", installed()},
                                         {}, 120s);
        installOk = result.finished && result.exitCode == 0;
        if (!installOk) std::fprintf(stderr, "%s\n", result.output.constData());
    }
    static QString installed() { return QStringLiteral(VELLUMOR_INSTALL_DIR); }
    static inline bool installOk = false;

    void TearDown() override {
        program.reset();
        if (portal) {
            QMetaObject::invokeMethod(portal, [&] {
                portalBus.unregisterObject("/org/freedesktop/portal/desktop");
                portalBus.unregisterService("org.freedesktop.portal.Desktop");
            }, Qt::BlockingQueuedConnection);
            QDBusConnection::disconnectFromBus("plasma-test-portal");
            portal->deleteLater();
            portalThread.quit();
            portalThread.wait();
        }
        if (kwin.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(kwin.processId()), SIGTERM);
            if (!kwin.waitForFinished(5000)) kwin.kill();
            kwin.waitForFinished(2000);
        }
        QDBusConnection::disconnectFromBus("plasma-test");
        bus.reset();
    }

    QString home() const { return runtime.path() + "/home"; }

    // KWin and the service cache it reads see the same folders: the installed program's
    // share folder when it is there, and the test helper's entry in the home.
    QProcessEnvironment kwinEnvironment(bool withInstalledEntry) const {
        QProcessEnvironment environment;
        environment.insert("PATH", "/usr/bin:/bin");
        environment.insert("HOME", home());
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        environment.insert("LC_ALL", "C.UTF-8");
        environment.insert("XDG_DATA_DIRS", (withInstalledEntry ? installed() + "/share:" : QString()) + "/usr/share");
        return environment;
    }

    // KWin on its virtual backend, with the helper that types keys allowed fake input.
    void startKWin(bool withInstalledEntry) {
        ASSERT_TRUE(runtime.isValid());
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString applications = home() + "/.local/share/applications";
        ASSERT_TRUE(QDir().mkpath(applications));
        QFile entry(applications + "/org.example.FakeKeys.desktop");
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Fake keys\nExec=" VELLUMOR_FAKE_KEYS
                    "\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n");
        entry.close();

        bus.emplace();
        ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        QProcess sycoca;
        sycoca.setProcessEnvironment(kwinEnvironment(withInstalledEntry));
        sycoca.setProcessChannelMode(QProcess::MergedChannels);
        sycoca.start("kbuildsycoca5", {"--noincremental"});
        ASSERT_TRUE(sycoca.waitForFinished(60000)) << "kbuildsycoca5 did not finish";
        ASSERT_EQ(sycoca.exitCode(), 0) << sycoca.readAll().toStdString();

        // A copy of KWin: the installed one carries a file capability (to raise its limit of
        // open files) that a container may not grant, and then cannot start.
        const QString kwinProgram = runtime.path() + "/kwin_wayland";
        ASSERT_TRUE(QFile::copy(QStandardPaths::findExecutable("kwin_wayland"), kwinProgram)) << "no kwin_wayland";
        kwin.setProcessEnvironment(kwinEnvironment(withInstalledEntry));
        kwin.setProcessChannelMode(QProcess::MergedChannels);
        kwin.setStandardOutputFile(runtime.path() + "/kwin.log");
        kwin.start(kwinProgram, {"--virtual", "--no-lockscreen", "--no-global-shortcuts", "--socket", socketName,
                                 "--width", "1280", "--height", "720"});
        ASSERT_TRUE(kwin.waitForStarted(5000));

        // What the program, its helpers and the test's own bus connection see.
        for (const char* name : {"DISPLAY", "XAUTHORITY", "SWAYSOCK", "QT_QPA_PLATFORM", "VELLUMOR_PASTEBOARD",
                                 "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_DIRS"})
            qunsetenv(name);
        qputenv("HOME", home().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("WAYLAND_DISPLAY", socketName.toUtf8());
        qputenv("XDG_SESSION_TYPE", "wayland");
        qputenv("XDG_CURRENT_DESKTOP", "KDE");
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());

        client = QDBusConnection::connectToBus(bus->address(), "plasma-test");
        ASSERT_TRUE(client.isConnected());
        ASSERT_TRUE(waitUntil([&] { return watchActiveWindow(); }, 30s)) << "KWin did not start: " << log();
    }

    std::string log() const {
        QFile file(runtime.path() + "/kwin.log");
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }

    QDBusMessage callKWin(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall("org.kde.KWin", path, interface, method);
        message.setArguments(arguments);
        return client.call(message, QDBus::Block, 3000);
    }

    // Loads a script that reports every activation; false until KWin's scripting is up.
    bool watchActiveWindow() {
        if (!client.objectRegisteredAt(activePath) &&
            !client.registerObject(activePath, &active, QDBusConnection::ExportScriptableSlots))
            return false;
        const QString file = runtime.path() + "/watch.js";
        QFile script(file);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
        script.write(QString(R"js((function () {
    function report(window) { callDBus("%1", "%2", "%3", "activated", window ? String(window.pid) : "0"); }
    (workspace.windowActivated || workspace.clientActivated).connect(report);
    report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)js").arg(client.baseService(), activePath, activeInterface).toUtf8());
        script.close();
        const QDBusMessage loaded = callKWin("/Scripting", "org.kde.kwin.Scripting", "loadScript", {file, "watch"});
        if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().value(0).toInt() < 0) return false;
        const QString id = QString::number(loaded.arguments().value(0).toInt());
        for (const QString& path : {"/Scripting/Script" + id, "/" + id})
            if (callKWin(path, "org.kde.kwin.Script", "run", {}).type() == QDBusMessage::ReplyMessage) return true;
        return false;
    }

    bool waitUntilActive(qint64 pid) { return waitUntil([&] { return active.pid == pid; }); }

    // The RemoteDesktop portal on the session bus, on a thread of its own (the program's
    // first question to it waits for the answer). Plasma's portal types through KWin's fake
    // input: so does this one, by the test's helper, as keysRelayed() passes them on.
    void startPortal() {
        portalBus = QDBusConnection::connectToBus(bus->address(), "plasma-test-portal");
        ASSERT_TRUE(portalBus.isConnected());
        portal = new testing::FakeRemoteDesktopPortal(portalBus);
        portalThread.start();
        portal->moveToThread(&portalThread);
        bool registered = false;
        QMetaObject::invokeMethod(portal, [&] {
            registered = portalBus.registerObject("/org/freedesktop/portal/desktop", portal,
                                                  QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties) &&
                         portalBus.registerService("org.freedesktop.portal.Desktop");
        }, Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
    }
    // Types the keys the program sent the portal since the last call; true once "v" went up.
    bool keysRelayed() {
        std::vector<testing::FakeRemoteDesktopPortal::Key> keysSent;
        {
            std::lock_guard lock(portal->mutex);
            keysSent.assign(portal->keys.begin() + static_cast<std::ptrdiff_t>(relayed), portal->keys.end());
            relayed = portal->keys.size();
        }
        for (const auto& key : keysSent) {
            EXPECT_FALSE(key.keysym) << "keysyms, where the seat's keymap was known";
            EXPECT_TRUE(key.state ? keys->hold(key.code) : keys->letGo(key.code));
            pastedV |= key.code == vKey && key.state == 0;
        }
        return pastedV;
    }
    int consentsAsked() {
        std::lock_guard lock(portal->mutex);
        return portal->consentsAsked;
    }

    // The program, up once it has recorded a first copy; on a fresh data folder unless it
    // is started again on the last one.
    void startProgram(const QString& path, bool again = false) {
        if (!again) data = dataFolder("data");
        program = std::make_unique<ProgramProcess>(data, QStringList{}, path);
        for (int attempt = 1; attempt <= 20 && program->isRunning(); ++attempt) {
            const QString text = QString("a first copy %1").arg(attempt);
            OwnerProcess owner(VELLUMOR_WL_OWNER, {"text/plain;charset=utf-8", text});
            if (!owner.ready()) continue;
            if (waitUntil([&] { return entryWithText(data, text.toStdString()).has_value(); }, 1s)) return;
        }
        FAIL() << "the program recorded no copy";
    }

    // Copies `text`, opens a window with a text field in front, opens the panel over it and
    // presses Enter there (Alt+Enter, with Alt still held, for plain text): the newest entry
    // is picked. The field's lines are given back.
    std::unique_ptr<Helper> pickOverAWindow(const QString& text, bool holdingAlt = false) {
        {
            OwnerProcess owner(VELLUMOR_WL_OWNER, {"text/plain;charset=utf-8", text});
            EXPECT_TRUE(owner.ready());
            EXPECT_TRUE(waitUntil([&] { return entryWithText(data, text.toStdString()).has_value(); }))
                << "the copy was not recorded";
        }
        auto target = std::make_unique<Helper>("/usr/bin/env", QStringList{"QT_QPA_PLATFORM=wayland", VELLUMOR_PASTE_TARGET},
                                               QByteArray{}, false);
        EXPECT_TRUE(target->line("ready"));
        EXPECT_TRUE(waitUntilActive(target->pid())) << "the text field never had the focus";
        const auto toggled = testing::run(programPath, {"--toggle-panel"});
        EXPECT_TRUE(toggled.finished && toggled.exitCode == 0) << "the panel was not asked for";
        EXPECT_TRUE(waitUntilActive(program->pid())) << "the panel never had the focus";
        EXPECT_TRUE(keys->ready()) << "KWin gave the test's helper no fake input";
        if (holdingAlt) EXPECT_TRUE(keys->hold(altKey));
        EXPECT_TRUE(keys->press(enterKey));
        return target;
    }

    // The clipboard as another client pastes it.
    std::optional<QByteArray> pasted() {
        const auto result = testing::run("wl-paste", {"--no-newline"});
        if (!result.finished || result.exitCode != 0) return std::nullopt;
        return result.output;
    }

    QTemporaryDir runtime;
    std::optional<testing::PrivateSessionBus> bus;
    QProcess kwin;
    QDBusConnection client{QString()};
    ActiveWindow active;
    fs::path data;
    QString programPath;
    std::unique_ptr<ProgramProcess> program;
    std::optional<Keys> keys;
    QThread portalThread;
    QDBusConnection portalBus{QString()};
    testing::FakeRemoteDesktopPortal* portal = nullptr;
    std::size_t relayed = 0;
    bool pastedV = false;
};

TEST_F(PlasmaPasteTest, WithItsInstalledEntryEnterPastesIntoTheWindowTheUserWasIn) {
    ASSERT_TRUE(installOk) << "cmake --install failed";
    ASSERT_NO_FATAL_FAILURE(startKWin(true));
    keys.emplace();
    programPath = installed() + "/bin/vellumor";
    ASSERT_NO_FATAL_FAILURE(startProgram(programPath));
    auto target = pickOverAWindow("typed by fake input");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(target->line("text:typed by fake input")) << "Enter did not paste";

    // Alt, still held from Alt+Enter, does not join the paste shortcut.
    target.reset();
    auto second = pickOverAWindow("pasted with Alt held", true);
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(second->line("text:pasted with Alt held")) << "Alt+Enter did not paste";
    EXPECT_TRUE(keys->letGo(altKey));
}

TEST_F(PlasmaPasteTest, WithoutAnEntryNoKeyIsTypedAndThePickIsOnTheClipboard) {
    ASSERT_NO_FATAL_FAILURE(startKWin(false));
    keys.emplace();
    programPath = VELLUMOR_PROGRAM;
    ASSERT_NO_FATAL_FAILURE(startProgram(programPath));
    auto target = pickOverAWindow("only copied");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(waitUntil([&] { return pasted() == QByteArray("only copied"); })) << "the pick is not on the clipboard";
    EXPECT_TRUE(waitUntilActive(target->pid())) << "the window was not given the focus back";
    EXPECT_FALSE(target->line("text:", 2s)) << "a key was typed into the window";
}

TEST_F(PlasmaPasteTest, WithoutAnEntryThePortalPastesAfterOneConsentThatTheNextRunRemembers) {
    ASSERT_NO_FATAL_FAILURE(startKWin(false));
    keys.emplace();
    ASSERT_NO_FATAL_FAILURE(startPortal());
    programPath = VELLUMOR_PROGRAM;
    ASSERT_NO_FATAL_FAILURE(startProgram(programPath));
    auto target = pickOverAWindow("typed through the portal");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(waitUntil([&] { return keysRelayed(); })) << "no paste came to the portal";
    EXPECT_TRUE(target->line("text:typed through the portal")) << "the portal's keys did not paste";
    EXPECT_EQ(consentsAsked(), 1);
    struct stat grant {};
    ASSERT_EQ(::stat((data / "remote-desktop-grant").c_str(), &grant), 0) << "the grant was not remembered";
    EXPECT_EQ(grant.st_mode & 0777, 0600u);

    // The next run pastes on the grant remembered: nobody is asked.
    target.reset();
    program.reset();
    pastedV = false;
    ASSERT_NO_FATAL_FAILURE(startProgram(programPath, true));
    auto second = pickOverAWindow("pasted on the remembered grant");
    ASSERT_FALSE(HasFailure());
    EXPECT_TRUE(waitUntil([&] { return keysRelayed(); })) << "no paste came to the portal";
    EXPECT_TRUE(second->line("text:pasted on the remembered grant")) << "the second run's paste did not arrive";
    EXPECT_EQ(consentsAsked(), 1) << "the user was asked again";
}

}  // namespace
}  // namespace vellumor::e2e

#include "PlasmaPasteTests.moc"
