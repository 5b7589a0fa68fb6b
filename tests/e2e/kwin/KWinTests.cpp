// The program binary on KWin's Wayland session: a copy is judged by the window that was in
// front when it was made, however busy the program is when it gets to it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <QRegularExpression>
#include <fstream>
#include <memory>
#include <set>

#include "WaylandProgram.h"

namespace vellumor::e2e {
namespace {

using testing::entriesIn;
using testing::entryWithText;
using testing::Helper;
using testing::waitUntil;

const QString windowsPath = "/Windows";

// Tells which window KWin has activated, as a script of the test's reports it; and activates
// windows through scripts of the test's.
class KWinWindows : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.example.VellumorTest.Windows")

public:
    bool start() {
        if (!bus_.isConnected() || !bus_.registerObject(windowsPath, this, QDBusConnection::ExportScriptableSlots))
            return false;
        return runScript("vellumor-test-watch", QString(R"js((function () {
    function report(window) {
        callDBus("%1", "%2", "org.example.VellumorTest.Windows", "activated", window ? String(window.desktopFileName) : "");
    }
    (workspace.windowActivated || workspace.clientActivated).connect(report);
    report(workspace.activeWindow !== undefined ? workspace.activeWindow : workspace.activeClient);
})();
)js").arg(bus_.baseService(), windowsPath));
    }
    ~KWinWindows() override {
        for (const QString& name : loaded_) call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", {name});
        bus_.unregisterObject(windowsPath);
    }

    const QString& active() const { return active_; }
    bool waitUntilActive(const QString& appID) {
        return waitUntil([&] { return active_ == appID; });
    }
    // Activates the window of `appID` and waits until KWin reports it active.
    ::testing::AssertionResult bringToFront(const QString& appID) {
        if (!activate(appID)) return ::testing::AssertionFailure() << "KWin ran no script to activate " << appID.toStdString();
        if (!waitUntilActive(appID))
            return ::testing::AssertionFailure() << appID.toStdString() << " never became active";
        return ::testing::AssertionSuccess();
    }
    // Asks KWin to activate the window of this desktop file name.
    bool activate(const QString& appID) {
        return runScript("vellumor-test-activate", QString(R"js((function () {
    var windows = workspace.windowList ? workspace.windowList() : workspace.clientList();
    for (var i = 0; i < windows.length; ++i) {
        if (String(windows[i].desktopFileName) !== "%1") continue;
        if (workspace.activeWindow !== undefined) workspace.activeWindow = windows[i];
        else workspace.activeClient = windows[i];
    }
})();
)js").arg(appID));
    }

    // Runs a script as any process of the session can have KWin run one.
    bool runForeignScript(const QString& name, const QString& text) { return runScript(name, text); }

    // Stops every script that is not the test's own, through the objects KWin lists for
    // all to see (KWin 5 under /<id>, KWin 6 under /Scripting/Script<id>); gives how many.
    int stopScriptsOfOthers() {
        int stopped = 0;
        for (const auto& [parent, prefix] : {std::pair{QString("/"), QString()},
                                             std::pair{QString("/Scripting"), QString("Script")}}) {
            const QDBusMessage listing = call(parent, "org.freedesktop.DBus.Introspectable", "Introspect", {});
            static const QRegularExpression node("<node name=\"([^\"]+)\"/>");
            for (const auto& match : node.globalMatch(listing.arguments().value(0).toString())) {
                const QString name = match.captured(1);
                bool isNumber = false;
                const int id = name.mid(prefix.size()).toInt(&isNumber);
                if (!name.startsWith(prefix) || !isNumber || own_.count(id)) continue;
                const QString path = (parent == "/" ? parent : parent + "/") + name;
                if (call(path, "org.kde.kwin.Script", "stop", {}).type() == QDBusMessage::ReplyMessage) ++stopped;
            }
        }
        return stopped;
    }

public Q_SLOTS:
    Q_SCRIPTABLE void activated(const QString& desktopFileName) { active_ = desktopFileName; }
    Q_SCRIPTABLE void ran(const QString& name) { ran_.insert(name); }

private:
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall("org.kde.KWin", path, interface, method);
        message.setArguments(arguments);
        return bus_.call(message, QDBus::Block, 5000);
    }

    // Loads a script under a name of its own and runs it; KWin answers `run` once the script
    // has run. KWin numbers a new script by how many it holds, so after an unload (or a
    // program killed with its script loaded) the number can be that of a script still
    // there, whose object then answers `run`: such a load stays, so that its number is not
    // given again, and another is tried until the script says it ran.
    bool runScript(const QString& name, const QString& text) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            const QString plugin = QString("%1-%2").arg(name).arg(loaded_.size());
            const QString file =
                QString::fromStdString(testing::scratchFolder("kwin-scripts").string()) + "/" + plugin + ".js";
            QFile script(file);
            const QString ranCall = QString(R"js(callDBus("%1", "%2", "org.example.VellumorTest.Windows", "ran", "%3");)js")
                                        .arg(bus_.baseService(), windowsPath, plugin);
            if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
                script.write((text + "\n" + ranCall + "\n").toUtf8()) < 0)
                return false;
            script.close();
            const QDBusMessage loaded = call("/Scripting", "org.kde.kwin.Scripting", "loadScript", {file, plugin});
            if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty()) return false;
            const int id = loaded.arguments().constFirst().toInt();
            if (id < 0) return false;
            loaded_.push_back(plugin);
            // KWin 6 keeps a loaded script under /Scripting/Script<id>, KWin 5 under /<id>.
            for (const QString& path : {"/Scripting/Script" + QString::number(id), "/" + QString::number(id)})
                if (call(path, "org.kde.kwin.Script", "run", {}).type() == QDBusMessage::ReplyMessage) break;
            if (waitUntil([&] { return ran_.count(plugin) > 0; }, 1s)) {
                own_.insert(id);
                return true;
            }
        }
        return false;
    }

    QDBusConnection bus_ = QDBusConnection::sessionBus();
    QString active_;
    std::vector<QString> loaded_;  // the names of the test's scripts, in order
    std::set<QString> ran_;
    std::set<int> own_;  // the numbers of the test's scripts that ran
};

// The program's unique name on the bus, found as anyone can: by the process behind it.
QString busNameOf(pid_t pid) {
    QDBusConnectionInterface* daemon = QDBusConnection::sessionBus().interface();
    for (const QString& name : daemon->registeredServiceNames().value()) {
        if (name.startsWith(':') && daemon->servicePid(name).value() == uint(pid)) return name;
    }
    return {};
}

// A Qt window whose desktop file name is `appID`.
std::unique_ptr<Helper> openWindow(const QString& appID) {
    return std::make_unique<Helper>("/usr/bin/env", QStringList{"QT_QPA_PLATFORM=wayland", VELLUMOR_QT_COPIER, appID, "unused"},
                                    QByteArray{}, false);
}

class KWinTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(windows.start()) << "KWin did not run the test's script"; }

    // The program on a fresh data folder, up once it has recorded a first copy.
    std::unique_ptr<ProgramProcess> startProgram(const fs::path& data) {
        auto program = startUntilListening(data);
        // Its socket is there a moment before it watches the clipboard: a copy made then is
        // taken as already there. It is up once a copy is recorded.
        for (int attempt = 1; attempt <= 20; ++attempt) {
            const QString text = QString("a first copy %1").arg(attempt);
            auto first = ownText(text);
            if (waitUntil([&] { return entryWithText(data, text.toStdString()).has_value(); }, 1s)) return program;
        }
        ADD_FAILURE() << "the program recorded no copy";
        return program;
    }

    KWinWindows windows;
};

// An owner that never answers holds the program's event loop for its whole read bound; a
// password manager's copy made meanwhile, with the focus moving on 20 ms later, is judged
// by the password manager all the same.
TEST_F(KWinTest, APasswordManagersCopyStaysUnreadWhenTheFocusMovesOnWhileTheProgramIsBusy) {
    const fs::path data = dataFolder("data-busy");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    auto passwordManager = openWindow("org.keepassxc.KeePassXC");
    ASSERT_TRUE(windows.waitUntilActive("org.keepassxc.KeePassXC")) << "the window never became active";
    auto bystander = openWindow("org.example.Bystander");
    ASSERT_TRUE(windows.waitUntilActive("org.example.Bystander")) << "the window never became active";

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(windows.bringToFront("org.example.Bystander"));
        auto silent = own({"--silent", "text/plain;charset=utf-8", "never sent"});
        ASSERT_TRUE(silent->waitForLine("send ")) << "the program did not start reading the silent owner";

        ASSERT_TRUE(windows.bringToFront("org.keepassxc.KeePassXC"));
        auto secret = ownText(QString("secret %1").arg(run));
        testing::settle(20ms);
        ASSERT_TRUE(windows.activate("org.example.Bystander"));
        // Past the read bound (1 s), so the program comes to the secret before a later copy
        // replaces it; then, taking changes in order, it has judged the secret once the later
        // copy is in.
        testing::settle(2s);
        const QString ordinary = QString("an ordinary copy %1").arg(run);
        auto plain = ownText(ordinary);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, ordinary.toStdString()).has_value(); }));
        QStringList read = secret->after("send ");
        EXPECT_TRUE(read.isEmpty()) << read.join(", ").toStdString();
    }
    for (const ClipItem& item : entriesIn(data)) EXPECT_FALSE(item.text.starts_with("secret")) << item.text;
}

// What a process of the session did to get a password recorded: stop the program's KWin
// script (its object is listed for all), so that the window it reported last, a bystander,
// stood for the one in front when the password manager's copy came.
TEST_F(KWinTest, APasswordManagersCopyStaysUnreadAfterSomeoneStopsTheProgramsScript) {
    const fs::path data = dataFolder("data-stopped");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    auto passwordManager = openWindow("org.keepassxc.KeePassXC");
    ASSERT_TRUE(windows.waitUntilActive("org.keepassxc.KeePassXC"));
    auto bystander = openWindow("org.example.Bystander");
    ASSERT_TRUE(windows.waitUntilActive("org.example.Bystander"));
    testing::settle(500ms);

    // The program's script, and any that a program of an earlier test, killed, left behind.
    ASSERT_GE(windows.stopScriptsOfOthers(), 1);
    ASSERT_TRUE(windows.bringToFront("org.keepassxc.KeePassXC"));
    auto secret = ownText("a secret after the stop");
    testing::settle(600ms);
    ASSERT_TRUE(windows.bringToFront("org.example.Bystander"));
    auto plain = ownText("an ordinary copy after the stop");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "an ordinary copy after the stop").has_value(); }));
    EXPECT_TRUE(secret->after("send ").isEmpty()) << secret->after("send ").join(", ").toStdString();
    EXPECT_FALSE(entryWithText(data, "a secret after the stop"));
    EXPECT_EQ(entryWithText(data, "an ordinary copy after the stop")->sourceBundleID, "org.example.Bystander")
        << "the window in front is followed again";
}

// The other way: have KWin run a script of one's own that tells the program a bystander is
// in front while the password manager is.
TEST_F(KWinTest, APasswordManagersCopyStaysUnreadWhenAnotherScriptReportsABystander) {
    const fs::path data = dataFolder("data-forged");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    const QString programName = busNameOf(program->pid());
    ASSERT_FALSE(programName.isEmpty());
    auto bystander = openWindow("org.example.Bystander");
    ASSERT_TRUE(windows.waitUntilActive("org.example.Bystander"));
    auto passwordManager = openWindow("org.keepassxc.KeePassXC");
    ASSERT_TRUE(windows.waitUntilActive("org.keepassxc.KeePassXC"));
    testing::settle(500ms);

    ASSERT_TRUE(windows.runForeignScript("org.example.Forger", QString(R"js((function () {
    var service = "%1", path = "/KWinActiveWindow", iface = "app.vellumor.Vellumor.ActiveWindow";
    callDBus(service, path, iface, "activated", "org.example.Bystander", "", "", "1");
    callDBus(service, path, iface, "activated", "%2", "org.example.Bystander", "", "", "1");
})();
)js").arg(programName, QString(64, '0'))));
    testing::settle(500ms);
    auto secret = ownText("a secret under a forged report");
    testing::settle(600ms);
    ASSERT_TRUE(windows.bringToFront("org.example.Bystander"));
    auto plain = ownText("an ordinary copy after the forgery");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "an ordinary copy after the forgery").has_value(); }));
    EXPECT_TRUE(secret->after("send ").isEmpty()) << secret->after("send ").join(", ").toStdString();
    EXPECT_FALSE(entryWithText(data, "a secret under a forged report"));
}

// The welcome takes the focus at the first start; a copy another program makes meanwhile
// is not Vellumor's.
TEST_F(KWinTest, ACopyMadeWhileOurOwnWindowIsInFrontIsNotCreditedToUs) {
    const fs::path data = dataFolder("data-welcome");
    std::ofstream(data / "settings.json") << "{}";
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    ASSERT_TRUE(waitUntil([&] { return !windows.active().isEmpty(); })) << "the welcome is in front";
    const QString welcome = windows.active();

    auto helper = ownText("copied while the welcome is in front");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "copied while the welcome is in front").has_value(); }));
    const ClipItem item = *entryWithText(data, "copied while the welcome is in front");
    EXPECT_EQ(item.sourceBundleID, std::nullopt) << "unknown, with " << welcome.toStdString() << " in front";
    EXPECT_EQ(item.sourceAppName, std::nullopt);
    EXPECT_EQ(windows.active(), welcome) << "still in front";
}

}  // namespace
}  // namespace vellumor::e2e

#include "KWinTests.moc"
