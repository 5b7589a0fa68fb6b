/*
 * Tests how the window in front is learnt from KWin through a script loaded into it, and how that
 * script is written. A fake KWin on its own thread accepts the script, and running it reads the
 * callback's names and secret from the file and reports the active window over a private session
 * bus. Tests change the fake's window, wait for the backend to show it, and check which reports
 * are believed and when the script is loaded again. The fake's state is shared between the two
 * threads under its mutex. The fixture's tests run once with KWin 5's object path and once with
 * KWin 6's.
 */
#include "app/platform/wayland/KWinApplications.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <mutex>
#include <thread>

#include "DesktopEntryFiles.h"
#include "PrivateSessionBus.h"
#include "TestSupport.h"
#include "app/platform/wayland/KWinScript.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;
// The name every earlier run loaded its script under, which anyone could unload.
const QString fixedPluginName = "app.vellumor.Vellumor.ActiveWindow";
// FakeKWin has a member of the same name, which hides this one inside the class and holds what the
// last script named.
const QString callbackInterface = "app.vellumor.Vellumor.ActiveWindow";

// A window as KWin describes it to a script.
struct FakeWindow {
    // The pid is text because the script sends text, which lets a test report one that is no
    // number.
    QString desktopFileName, resourceClass, resourceName, pid;
};

// FakeScript refers to the fake that contains it, so the bodies of run and stop have to follow
// both classes.
class FakeKWin;

// A loaded script, the object KWin keeps for it. `run` does what our script does in
// KWin: it reads the file and reports the active window through the callback it names.
class FakeScript : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Script")
public:
    explicit FakeScript(FakeKWin& kwin) : kwin_(kwin) {}
public Q_SLOTS:
    void run();
    // KWin 5.27 deletes a stopped script, as if unloaded.
    void stop();
private:
    FakeKWin& kwin_;
};

// KWin's scripting service as far as a client sees it, on a thread of its own: the
// backend's calls block until answered.
class FakeKWin : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.kwin.Scripting")
public:
    // Guards the members that slots and tests both use. It is not recursive: report takes it
    // itself, while forget expects its caller to hold it.
    std::mutex mutex;
    QDBusConnection bus{QString()};
    QString scriptPath;  // where a loaded script's object lives: KWin 6's or KWin 5's
    std::set<QString> loaded;
    int loads = 0;
    QString loadedFile, plugin;  // of the last load
    // What the last run found in the file.
    bool fileWasOurs = false;
    // Stays 0 when the path is not a regular file.
    mode_t fileMode = 0;
    // An empty callbackService means that no script is running, and report then sends nothing.
    QString callbackService, callbackPath, callbackInterface, secret;
    std::vector<QString> secrets;  // every secret a script was given, in order
    std::optional<FakeWindow> activeWindow;
    FakeScript script{*this};

    // Reports a window as the script does, without waiting for an answer as KWin does not.
    void report(const std::optional<FakeWindow>& window) {
        std::lock_guard lock(mutex);
        activeWindow = window;
        // The window is remembered all the same, and a script that runs later reports it at once.
        if (callbackService.isEmpty()) return;
        QDBusMessage call =
            QDBusMessage::createMethodCall(callbackService, callbackPath, callbackInterface, "activated");
        // No active window is sent as four empty strings, still with the secret in front.
        const FakeWindow shown = window.value_or(FakeWindow{});
        call.setArguments({secret, shown.desktopFileName, shown.resourceClass, shown.resourceName, shown.pid});
        bus.asyncCall(call);
    }
    // The window in front changes while no script of ours runs to say so.
    void activateUnreported(const FakeWindow& window) {
        std::lock_guard lock(mutex);
        activeWindow = window;
    }
    // A call to us from KWin's own connection, as a script of anyone's can make.
    QDBusPendingCall callAsKWin(const QString& service, const QVariantList& arguments) {
        // To be called on the fake's thread, since that is where a run stores the interface read
        // here.
        QDBusMessage call = QDBusMessage::createMethodCall(service, "/KWinActiveWindow", callbackInterface, "activated");
        call.setArguments(arguments);
        return bus.asyncCall(call);
    }
    // The caller holds the mutex. Clearing the service stops the reports, while the file, plugin
    // name and secret of the last load remain for the tests to look at.
    void forget(const QString& name) {
        bus.unregisterObject(scriptPath);
        callbackService.clear();
        loaded.erase(name);
    }

public Q_SLOTS:
    // Only makes the script's object reachable; nothing is reported until the client calls run on
    // it. A name that is already loaded is refused with -1. The id is always 0, as the fake has a
    // single script object.
    int loadScript(const QString& filePath, const QString& plugin) {
        std::lock_guard lock(mutex);
        if (loaded.count(plugin)) return -1;
        loaded.insert(plugin);
        loadedFile = filePath;
        // Kept after an unload, so that scriptLoaded can ask whether the last load is still in
        // place.
        this->plugin = plugin;
        ++loads;
        bus.registerObject(scriptPath, &script, QDBusConnection::ExportAllSlots);
        return 0;
    }
    bool unloadScript(const QString& plugin) {
        std::lock_guard lock(mutex);
        if (!loaded.count(plugin)) return false;
        forget(plugin);
        return true;
    }
    bool isScriptLoaded(const QString& plugin) {
        std::lock_guard lock(mutex);
        return loaded.count(plugin) > 0;
    }
};

// Examines the file and takes the callback from it under the lock, then reports the active window
// after letting go of it, because report locks the same mutex. A file that cannot be read or is
// not recognised leaves no callback and sends no report.
void FakeScript::run() {
    std::optional<FakeWindow> active;
    {
        std::lock_guard lock(kwin_.mutex);
        struct stat info {};
        const QByteArray path = QFile::encodeName(kwin_.loadedFile);
        // lstat does not follow a symbolic link, so a link in place of the file counts as mode 0.
        // The mask drops the file type: 0100600 becomes 0600.
        kwin_.fileMode = ::lstat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) ? info.st_mode & 07777 : 0;
        QFile file(kwin_.loadedFile);
        if (!file.open(QIODevice::ReadOnly)) return;
        const QString text = QString::fromUtf8(file.readAll());
        // Follows the script's declaration word for word. KWinScriptTest expects the same line, so
        // a change of its form has to be made in both.
        static const QRegularExpression callback(
            R"re(var service = "([^"]*)", path = "([^"]*)", iface = "([^"]*)", secret = "([^"]*)";)re");
        const auto names = callback.match(text);
        // KWin 5 announces activations as clientActivated and KWin 6 as windowActivated. The
        // script must mention both, whichever version the test plays.
        kwin_.fileWasOurs = names.hasMatch() &&
                            text.contains("callDBus(service, path, iface, \"activated\", secret") &&
                            text.contains("workspace.clientActivated") && text.contains("workspace.windowActivated");
        if (!kwin_.fileWasOurs) return;
        // From here on report has somewhere to send to.
        kwin_.callbackService = names.captured(1);
        kwin_.callbackPath = names.captured(2);
        kwin_.callbackInterface = names.captured(3);
        kwin_.secret = names.captured(4);
        kwin_.secrets.push_back(kwin_.secret);
        active = kwin_.activeWindow;
    }
    kwin_.report(active);
}

// Has the same effect as unloading the last script by its name.
void FakeScript::stop() {
    std::lock_guard lock(kwin_.mutex);
    kwin_.forget(kwin_.plugin);
}

enum class KWinVersion { five, six };

class KWinApplicationsTest
    : public testing::OnPrivateSessionBus<KWinApplicationsTest, ::testing::TestWithParam<KWinVersion>> {
protected:
    void SetUp() override {
        ASSERT_FALSE(address.isEmpty()) << "dbus-daemon did not start";
        // Set before KWin appears on the bus, since loadScript puts the script's object at this
        // path.
        kwin->scriptPath = GetParam() == KWinVersion::six ? "/Scripting/Script0" : "/0";
        serviceThread.start();
        kwin->moveToThread(&serviceThread);
        // A plain member is not a QObject child, so moving the fake does not take the script
        // along.
        kwin->script.moveToThread(&serviceThread);
        kwin->bus = QDBusConnection::connectToBus(address, "fake-kwin");
        clientBus = QDBusConnection::connectToBus(address, "client");
        ASSERT_TRUE(kwin->bus.isConnected() && clientBus.isConnected());
    }
    void TearDown() override {
        QMetaObject::invokeMethod(kwin, [&] {
            kwin->bus.unregisterObject("/Scripting");
            // Unregistering /Scripting leaves objects below it registered, so KWin 6's script path
            // needs a call of its own.
            kwin->bus.unregisterObject(kwin->scriptPath);
            kwin->bus.unregisterService("org.kde.KWin");
        }, Qt::BlockingQueuedConnection);
        QDBusConnection::disconnectFromBus("fake-kwin");
        QDBusConnection::disconnectFromBus("client");
        kwin->deleteLater();
        serviceThread.quit();
        serviceThread.wait();
    }
    // Registered from the service's thread, where the bus's helper objects must live.
    void startKWin() {
        bool registered = false;
        QMetaObject::invokeMethod(kwin, [&] {
            // The object is in place before the name appears, so a client that reacts to the name
            // can load its script straight away.
            registered = kwin->bus.registerObject("/Scripting", kwin, QDBusConnection::ExportAllSlots) &&
                         kwin->bus.registerService("org.kde.KWin");
        }, Qt::BlockingQueuedConnection);
        ASSERT_TRUE(registered);
    }
    // Plays KWin's exit: its name goes, and with it the loaded scripts and their callback. The
    // active window and the count of loads stay, so the same fake can be started again.
    void stopKWin() {
        QMetaObject::invokeMethod(kwin, [&] {
            kwin->bus.unregisterService("org.kde.KWin");
            kwin->bus.unregisterObject("/Scripting");
            std::lock_guard lock(kwin->mutex);
            kwin->loaded.clear();
            kwin->callbackService.clear();
            kwin->bus.unregisterObject(kwin->scriptPath);
        }, Qt::BlockingQueuedConnection);
    }
    void activate(const std::optional<FakeWindow>& window) {
        // Queued, so it returns before the report is sent. The window is captured by value because
        // the caller's may be gone by then.
        QMetaObject::invokeMethod(kwin, [this, window] { kwin->report(window); }, Qt::QueuedConnection);
    }
    // Goes by the process alone, so windows that a test has to tell apart need different pids.
    std::optional<RunningApplication> waitForFrontmost(Applications& applications, std::int64_t pid) {
        std::optional<RunningApplication> front;
        testing::waitUntil([&] {
            front = applications.frontmost();
            return front && front->processID == pid;
        }, 5s);
        return front;
    }
    // Asks about the name of the last load only; other names in the set do not count.
    bool scriptLoaded() {
        std::lock_guard lock(kwin->mutex);
        return kwin->loaded.count(kwin->plugin) > 0;
    }
    int loads() {
        std::lock_guard lock(kwin->mutex);
        return kwin->loads;
    }

    QThread serviceThread;
    FakeKWin* kwin = new FakeKWin;  // deleted on its own thread as it ends
    QDBusConnection clientBus{QString()};
};

INSTANTIATE_TEST_SUITE_P(Versions, KWinApplicationsTest, ::testing::Values(KWinVersion::five, KWinVersion::six),
                         [](const auto& info) { return info.param == KWinVersion::six ? "KWin6" : "KWin5"; });

// The values end up between quotes in the script's text. One that could close its string or break
// the line is refused, and then there is no script at all.
TEST(KWinScriptTest, NoNameCanChangeTheScript) {
    const auto script = KWinScript::activeWindowReporter(
        {":1.42", "/KWinActiveWindow", "app.vellumor.Vellumor.ActiveWindow", "0f1e2d3c"});
    ASSERT_TRUE(script);
    EXPECT_NE(script->find(R"(var service = ":1.42", path = "/KWinActiveWindow", )"
                           R"(iface = "app.vellumor.Vellumor.ActiveWindow", secret = "0f1e2d3c";)"),
              std::string::npos);
    EXPECT_EQ(script->find("caption"), std::string::npos) << "titles are never reported";
    // Each row spoils one field: the service with a quote, the path with a quote and code, the
    // interface with a backslash and then a line break, the service left empty, the secret with a
    // quote and the secret left empty.
    const std::vector<KWinScript::Callback> refused{
        {R"(:1.42", x = "")", "/KWinActiveWindow", "a.b", "00"},
        {":1.42", "/a\"); workspace.activeClient = null; (\"", "a.b", "00"},
        {":1.42", "/a", "a.b\\", "00"},
        {":1.42", "/a", "a.b\n", "00"},
        {"", "/a", "a.b", "00"},
        {":1.42", "/a", "a.b", R"(00"; print(secret); ")"},
        {":1.42", "/a", "a.b", ""},
    };
    for (const auto& callback : refused)
        EXPECT_FALSE(KWinScript::activeWindowReporter(callback))
            << callback.service << " " << callback.path << " " << callback.interface << " " << callback.secret;
}

TEST_P(KWinApplicationsTest, TheActiveWindowReportedByTheScriptIsFrontmost) {
    testing::installEntry("org.keepassxc.KeePassXC", "Name=KeePassXC\n");
    testing::installEntry("firefox-esr", "Name=Firefox ESR\nStartupWMClass=firefox-esr\n");
    // Set without the lock, as the fake is not on the bus yet and nothing else can reach it.
    kwin->activeWindow = FakeWindow{"org.keepassxc.KeePassXC", "org.keepassxc.KeePassXC", "keepassxc", "4242"};
    startKWin();
    ASSERT_TRUE(KWinApplications::isAvailable(clientBus));
    KWinApplications applications(clientBus);
    {
        // Checked without waiting: by the end of the constructor the script has been loaded and
        // run.
        std::lock_guard lock(kwin->mutex);
        EXPECT_TRUE(kwin->fileWasOurs) << "KWin ran the script we wrote";
        EXPECT_EQ(kwin->fileMode, 0600u) << "owner-only";
        EXPECT_EQ(kwin->callbackService, clientBus.baseService()) << "a name no other process can take";
        EXPECT_TRUE(kwin->plugin.startsWith(fixedPluginName + ".")) << kwin->plugin.toStdString();
        // What follows the fixed name and its dot has at least 32 characters; as hexadecimal
        // digits of 4 bits these make 128. The 64 of the secret make 256.
        EXPECT_GE(kwin->plugin.size() - fixedPluginName.size() - 1, 32) << "128 bits nobody can guess";
        EXPECT_GE(kwin->secret.size(), 64) << "256 bits";
    }
    EXPECT_FALSE(QFile::exists(kwin->loadedFile)) << "the file is gone once KWin has read it";

    auto front = waitForFrontmost(applications, 4242);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->bundleID, "org.keepassxc.KeePassXC");
    EXPECT_EQ(front->name, "KeePassXC");
    EXPECT_EQ(applications.running("ORG.KEEPASSXC.KEEPASSXC"), front);
    // An installed entry is not enough; no window of it has been reported yet.
    EXPECT_FALSE(applications.running("firefox-esr"));
    // KWin gives the focus back by itself: a window whose process has gone cannot have it.
    RunningApplication living = *front, gone = *front;
    // The test's own process stands for one that is certainly alive.
    living.processID = QCoreApplication::applicationPid();
    const pid_t child = ::fork();
    // _exit skips the exit handlers and destructors the child has copied from the test program.
    if (child == 0) ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, a child that has exited still holds its process number and would
    // look alive.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    gone.processID = child;
    EXPECT_TRUE(applications.activate(living));
    EXPECT_FALSE(applications.activate(gone));

    // Each later activation replaces the last: an Xwayland window, known by its class.
    activate(FakeWindow{"", "firefox-esr", "Navigator", "77"});
    front = waitForFrontmost(applications, 77);
    ASSERT_TRUE(front);
    // The desktop file name is empty, so the entry is found by the window's class.
    EXPECT_EQ(front->bundleID, "firefox-esr");
    EXPECT_EQ(front->name, "Firefox ESR");

    // The clipboard's notice is queued from the Wayland connection's thread as its event is
    // read: at the notice, a report that arrived before it is in and one that came after is
    // not, however long the event loop took to get there.
    struct Case {
        const char* name;
        bool reportedFirst;
        std::string inFront;
    };
    for (const Case& c : {Case{"activated just before the copy", true, "org.keepassxc.KeePassXC"},
                          Case{"activated just after the copy", false, "firefox-esr"}}) {
        SCOPED_TRACE(c.name);
        // Each round starts with the browser in front, so the answer at the notice tells whether
        // the second report was already in.
        activate(FakeWindow{"", "firefox-esr", "Navigator", "77"});
        ASSERT_TRUE(waitForFrontmost(applications, 77));
        std::optional<RunningApplication> atNotice;
        auto notice = [&] {
            // Posted from another thread, as the real notice is. The join makes sure it is in the
            // queue before the test goes on.
            std::thread([&] {
                QMetaObject::invokeMethod(&applications, [&] { atNotice = applications.frontmost(); },
                                          Qt::QueuedConnection);
            }).join();
        };
        if (!c.reportedFirst) notice();
        activate(FakeWindow{"org.keepassxc.KeePassXC", "", "", "4242"});
        // Sleeping runs no event loop, while Qt reads the bus on a thread of its own. The report
        // therefore waits in the queue, before or after the notice according to the row.
        QThread::msleep(300);  // the report has arrived; the event loop has not run since
        if (c.reportedFirst) notice();
        // Handles both in the order they were queued. With the report first the notice finds
        // KeePassXC in front, with the notice first it still finds the browser.
        QCoreApplication::processEvents();
        ASSERT_TRUE(atNotice);
        EXPECT_EQ(atNotice->bundleID, c.inFront);
    }

    activate(std::nullopt);
    ASSERT_TRUE(testing::waitUntil([&] { return !applications.frontmost(); }, 5s)) << "no window is active";
}

TEST_P(KWinApplicationsTest, ReportsAreDataAndStayWithinBounds) {
    testing::installEntry("org.example.Notes", "Name=Notes\n");
    startKWin();
    KWinApplications applications(clientBus);
    struct Case {
        FakeWindow window;
        std::optional<std::string> bundleID, name;
        std::int64_t pid;
    };
    // Would end a string and run as code if a report were ever pasted into a script.
    const QString script = R"("); workspace.activeClient = null; callDBus("org.kde.KWin", "", "", "unloadScript", ")";
    const QString longName(2000, 'x');
    // A folder and the .desktop ending are cut from the name, so the second row gives
    // org.example.Notes. The 2000 characters are passed over in favour of the class. A class
    // without an entry gives a name but no bundleID. A pid that is no number, is negative or does
    // not fit, as 99999999999 exceeds 32 bits, becomes 0 and the window still counts.
    const std::vector<Case> cases{
        {{"org.example.Notes.desktop", "notes", "notes", "10"}, "org.example.Notes", "Notes", 10},
        {{"/usr/share/applications/org.example.Notes.desktop", "", "", "11"}, "org.example.Notes", "Notes", 11},
        {{script, "", "", "12"}, script.toStdString(), script.toStdString(), 12},
        {{"", "$(touch /tmp/owned)", "`id`", "13"}, std::nullopt, "$(touch /tmp/owned)", 13},
        {{"../../../etc/passwd", "", "", "14"}, "passwd", "passwd", 14},
        {{longName, "org.example.Notes", "", "15"}, "org.example.Notes", "Notes", 15},
        {{"org.example.Notes", "", "", "16; rm -rf ~"}, "org.example.Notes", "Notes", 0},
        {{"org.example.Notes", "", "", "-17"}, "org.example.Notes", "Notes", 0},
        {{"org.example.Notes", "", "", "99999999999"}, "org.example.Notes", "Notes", 0},
    };
    for (const auto& [window, bundleID, name, pid] : cases) {
        // Cut to 60 characters to keep the very long name out of the messages.
        SCOPED_TRACE(window.desktopFileName.left(60).toStdString() + " / " + window.pid.toStdString());
        // Cleared between rows, so that the next answer can only come from this row's report.
        activate(std::nullopt);
        ASSERT_TRUE(testing::waitUntil([&] { return !applications.frontmost(); }, 5s));
        activate(window);
        // Waits for any window instead of a pid, because some rows expect 0.
        ASSERT_TRUE(testing::waitUntil([&] { return applications.frontmost().has_value(); }, 5s));
        const auto front = applications.frontmost();
        EXPECT_EQ(front->bundleID, bundleID);
        EXPECT_EQ(front->name, name);
        EXPECT_EQ(front->processID, pid);
    }
    EXPECT_TRUE(scriptLoaded()) << "no value reached KWin as code";
}

// Any process can call us, and any can have KWin run a script of its own that does: only
// the script we loaded knows the secret of its load.
TEST_P(KWinApplicationsTest, OnlyOurScriptInKWinCanReportTheActiveWindow) {
    startKWin();
    KWinApplications applications(clientBus);
    activate(FakeWindow{"org.example.Editor", "org.example.Editor", "editor", "500"});
    ASSERT_TRUE(waitForFrontmost(applications, 500));
    // A secret of an earlier load: the script is unloaded by someone, and loaded anew.
    const QString earlier = [&] {
        // The lock lasts only for the copy, since the unload that follows takes the same mutex.
        std::lock_guard lock(kwin->mutex);
        return kwin->secret;
    }();
    // Calls the fake directly on its own thread, so the script vanishes without a request from the
    // backend.
    QMetaObject::invokeMethod(kwin, [&] { kwin->unloadScript(kwin->plugin); }, Qt::BlockingQueuedConnection);
    // Process 500 is still the active window. The count of loads shows that the answer comes from
    // a second script and not from memory.
    ASSERT_TRUE(waitForFrontmost(applications, 500));
    ASSERT_EQ(loads(), 2);
    const QString current = [&] {
        std::lock_guard lock(kwin->mutex);
        return kwin->secret;
    }();
    ASSERT_NE(current, earlier);
    QString changed = current;
    // Puts in a 1 for a 0 and a 0 for anything else, so the result differs from the current secret
    // in exactly one place.
    changed[5] = changed[5] == '0' ? '1' : '0';

    QDBusConnection impostor = QDBusConnection::connectToBus(address, "impostor");
    // Process 600 would take the place of 500 if any of the calls below were believed.
    const QVariantList window{"org.keepassxc.KeePassXC", "org.keepassxc.KeePassXC", "keepassxc", "600"};
    struct Case {
        const char* what;
        bool fromKWin;
        QVariantList arguments;
    };
    // The first row has the right secret but the wrong sender; the others come from KWin's own
    // connection without the current secret. The second row has four arguments instead of five.
    const std::vector<Case> cases{
        {"another client, with the secret", false, QVariantList{current} + window},
        {"a script of another, as the script once called", true, window},
        {"a script of another, without a secret", true, QVariantList{""} + window},
        {"a script of another, guessing", true, QVariantList{QString(64, '0')} + window},
        {"a script of another, one digit off", true, QVariantList{changed} + window},
        {"a script of another, with the secret of an earlier load", true, QVariantList{earlier} + window},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Optional because a pending call cannot be made empty, and the two branches start it on
        // different connections.
        std::optional<QDBusPendingCall> pending;
        if (c.fromKWin) {
            QMetaObject::invokeMethod(kwin, [&] { pending = kwin->callAsKWin(clientBus.baseService(), c.arguments); },
                                      Qt::BlockingQueuedConnection);
        } else {
            QDBusMessage call = QDBusMessage::createMethodCall(clientBus.baseService(), "/KWinActiveWindow",
                                                               callbackInterface, "activated");
            call.setArguments(c.arguments);
            pending = impostor.asyncCall(call);
        }
        // The answer comes from the backend on this very thread, so the test polls for it and does
        // not block.
        ASSERT_TRUE(testing::waitUntil([&] { return pending->isFinished(); }, 5s));
        EXPECT_TRUE(pending->isError());
        // The call with four arguments also fails, but no particular error is asked of it.
        if (c.arguments.size() == 5) {
            EXPECT_EQ(pending->error().type(), QDBusError::AccessDenied);
        }
        // The refusal has come back, so the report has been dealt with and there is nothing more
        // to wait for.
        const auto front = applications.frontmost();
        ASSERT_TRUE(front);
        EXPECT_EQ(front->processID, 500) << "the report is ignored";
    }
    QDBusConnection::disconnectFromBus("impostor");
}

// Whoever unloads or stops our script, the window it last reported is not taken for the
// one in front: the script is loaded again, at once when the window in front is asked
// for, and after a few seconds when nothing asks.
TEST_P(KWinApplicationsTest, AScriptUnloadedBySomeoneElseIsNoticedAndLoadedAgain) {
    startKWin();
    KWinApplications applications(clientBus);
    QDBusConnection other = QDBusConnection::connectToBus(address, "other");
    struct Case {
        const char* what;
        bool askAtOnce;
        // A function, because the plugin name changes with each load and must be read when the
        // row's turn comes.
        std::function<QDBusMessage()> call;
    };
    const auto plugin = [&] {
        std::lock_guard lock(kwin->mutex);
        return kwin->plugin;
    };
    const std::vector<Case> cases{
        {"unloaded by its name, asked at once", true, [&] {
             QDBusMessage call = QDBusMessage::createMethodCall("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting",
                                                                "unloadScript");
             call.setArguments({plugin()});
             return call;
         }},
        {"stopped through its object, which anyone can find, not asked", false,
         [&] { return QDBusMessage::createMethodCall("org.kde.KWin", kwin->scriptPath, "org.kde.kwin.Script", "stop"); }},
    };
    std::int64_t pid = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row has its own pid, 501 and then 502, so the window of an earlier round cannot
        // satisfy the wait.
        activate(FakeWindow{"org.example.Editor", "", "", QString::number(++pid)});
        ASSERT_TRUE(waitForFrontmost(applications, pid));
        const int before = loads();
        const QString name = plugin();
        const QDBusMessage answer = other.call(c.call(), QDBus::Block, 5000);
        ASSERT_EQ(answer.type(), QDBusMessage::ReplyMessage) << answer.errorMessage().toStdString();
        ASSERT_FALSE(scriptLoaded());
        // The password manager comes to the front; no script of ours runs to say so.
        kwin->activateUnreported(FakeWindow{"org.keepassxc.KeePassXC", "", "", "4242"});
        if (!c.askAtOnce) {
            // The condition reads only the fake's counter. Calling frontmost here would itself
            // bring the script back and hide whether that happens unasked.
            EXPECT_TRUE(testing::waitUntil([&] { return loads() > before; }, 15s)) << "loaded again unasked";
        }
        // Asked once, without a wait: in the first row this call has to load the script again and
        // bring back its report, and not the remembered process 501.
        const auto front = applications.frontmost();
        ASSERT_TRUE(front) << "the window active now is reported by the script loaded again";
        EXPECT_EQ(front->processID, 4242);
        // Exactly one more load, so the question and the backend's own check do not both load the
        // script.
        EXPECT_EQ(loads(), before + 1);
        EXPECT_TRUE(scriptLoaded());
        EXPECT_NE(plugin(), name) << "each load has a name of its own";
        // Tracking goes on.
        activate(FakeWindow{"org.example.Viewer", "", "", "4343"});
        EXPECT_TRUE(waitForFrontmost(applications, 4343));
    }
    QDBusConnection::disconnectFromBus("other");
}

TEST_P(KWinApplicationsTest, TheScriptIsUnloadedAtExitAndLoadedAgainWhenKWinRestarts) {
    startKWin();
    {
        // The name a crashed run of old left loaded is in nobody's way.
        std::lock_guard lock(kwin->mutex);
        // The fake refuses a name that is already loaded, so a backend still using the fixed name
        // would get -1 here.
        kwin->loaded.insert(fixedPluginName);
    }
    {
        KWinApplications applications(clientBus);
        activate(FakeWindow{"org.example.Editor", "", "", "500"});
        ASSERT_TRUE(waitForFrontmost(applications, 500));
        EXPECT_TRUE(scriptLoaded());
        EXPECT_EQ(loads(), 1);

        stopKWin();
        // The fake sends no report when it stops, so the backend has to notice by itself that the
        // service has left the bus.
        ASSERT_TRUE(testing::waitUntil([&] { return !applications.frontmost(); }, 5s))
            << "a KWin that has gone knows no window";
        {
            std::lock_guard lock(kwin->mutex);
            // Set while KWin is away and reported by nobody. Only a script run in the restarted
            // KWin can make process 501 known.
            kwin->activeWindow = FakeWindow{"org.example.Viewer", "", "", "501"};
        }
        startKWin();
        ASSERT_TRUE(waitForFrontmost(applications, 501)) << "the script runs in the new KWin";
        EXPECT_EQ(loads(), 2);
    }
    // The backend's destructor has just run at the end of the block. There is no wait here, so the
    // unload must have reached KWin before the destructor returned.
    EXPECT_FALSE(scriptLoaded()) << "unloaded at exit";
}

TEST_P(KWinApplicationsTest, WithoutKWinNoApplicationIsInFront) {
    EXPECT_FALSE(KWinApplications::isAvailable(clientBus));
    EXPECT_FALSE(KWinApplications::isAvailable(QDBusConnection(QString()))) << "no bus at all";
    {
        // Building the backend without KWin must work and leave it with no application to show.
        KWinApplications applications(clientBus);
        EXPECT_FALSE(applications.frontmost());
        EXPECT_FALSE(applications.running("org.example.Editor"));
    }
    // Braces are needed: with parentheses this line would declare a function.
    KWinApplications unconnected{QDBusConnection(QString())};
    EXPECT_FALSE(unconnected.frontmost());
}

}  // namespace
}  // namespace vellumor::platform

#include "KWinApplicationsTests.moc"
