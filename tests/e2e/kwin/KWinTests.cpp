// The program binary on KWin's Wayland session: a copy is judged by the window that was in
// front when it was made, however busy the program is when it gets to it.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QObject>
#include <memory>

#include "OwnerProcess.h"
#include "Program.h"

namespace vellumor::e2e {
namespace {

using testing::entriesIn;
using testing::entryWithText;
using testing::Helper;
using testing::waitUntil;

const QString programAppID = "app.vellumor.Vellumor";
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
        call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", {"vellumor-test-watch"});
        bus_.unregisterObject(windowsPath);
    }

    const QString& active() const { return active_; }
    bool waitUntilActive(const QString& appID) {
        return waitUntil([&] { return active_ == appID; });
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

public Q_SLOTS:
    Q_SCRIPTABLE void activated(const QString& desktopFileName) { active_ = desktopFileName; }

private:
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall("org.kde.KWin", path, interface, method);
        message.setArguments(arguments);
        return bus_.call(message, QDBus::Block, 5000);
    }

    // Loads a script under this name, replacing an earlier one, and runs it; KWin answers
    // `run` once the script has run.
    bool runScript(const QString& name, const QString& text) {
        const QString file = QString::fromStdString(testing::scratchFolder("kwin-scripts").string()) + "/" + name + ".js";
        QFile script(file);
        if (!script.open(QIODevice::WriteOnly | QIODevice::Truncate) || script.write(text.toUtf8()) < 0) return false;
        script.close();
        call("/Scripting", "org.kde.kwin.Scripting", "unloadScript", {name});
        const QDBusMessage loaded = call("/Scripting", "org.kde.kwin.Scripting", "loadScript", {file, name});
        if (loaded.type() != QDBusMessage::ReplyMessage || loaded.arguments().isEmpty()) return false;
        const int id = loaded.arguments().constFirst().toInt();
        if (id < 0) return false;
        // KWin 6 keeps a loaded script under /Scripting/Script<id>, KWin 5 under /<id>.
        for (const QString& path : {"/Scripting/Script" + QString::number(id), "/" + QString::number(id)})
            if (call(path, "org.kde.kwin.Script", "run", {}).type() == QDBusMessage::ReplyMessage) return true;
        return false;
    }

    QDBusConnection bus_ = QDBusConnection::sessionBus();
    QString active_;
};

// A window-less owner of the clipboard with these types and values, which tells what it
// was asked for ("send TYPE").
std::unique_ptr<OwnerProcess> own(const QStringList& offer) {
    auto owner = std::make_unique<OwnerProcess>(VELLUMOR_WL_OWNER, offer);
    EXPECT_TRUE(owner->ready()) << "the owner did not take the clipboard";
    return owner;
}

std::unique_ptr<OwnerProcess> ownText(const QString& text) {
    return own({"text/plain;charset=utf-8", text, "text/plain", text});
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
        const fs::path socket =
            fs::path(std::getenv("XDG_RUNTIME_DIR")) / "vellumor" / (programAppID.toStdString() + ".socket");
        auto program = std::make_unique<ProgramProcess>(data);
        EXPECT_TRUE(waitUntil([&] { return !program->isRunning() || fs::exists(socket); }, 20s) &&
                    program->isRunning())
            << "the program did not start";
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
        ASSERT_TRUE(windows.activate("org.example.Bystander"));
        ASSERT_TRUE(windows.waitUntilActive("org.example.Bystander"));
        auto silent = own({"--silent", "text/plain;charset=utf-8", "never sent"});
        ASSERT_TRUE(silent->waitForLine("send ")) << "the program did not start reading the silent owner";

        ASSERT_TRUE(windows.activate("org.keepassxc.KeePassXC"));
        ASSERT_TRUE(windows.waitUntilActive("org.keepassxc.KeePassXC"));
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

}  // namespace
}  // namespace vellumor::e2e

#include "KWinTests.moc"
