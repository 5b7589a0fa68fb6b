// The program binary on a headless GNOME Shell with its extension, as its users run it:
// copies made in a window are recorded with that window's application, an excluded
// application's copies are neither read nor recorded (nor when GNOME Shell keeps them
// after the application exits, nor when the focus moves on at once), a growing mouse
// selection is one entry when asked for and nothing read when not, the shortcut opens the
// panel, which pastes into the window that was in front, and Paste next pastes the queued
// rest; strangers on the bus are refused, hostile owners are bounded, and a restarted shell
// is found again.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <QRegularExpression>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "Program.h"

namespace vellumor::e2e {
namespace {

using testing::entriesIn;
using testing::entryWithText;
using testing::Helper;
using testing::waitUntil;

const QString shell = "org.gnome.Shell";

QDBusMessage callShell(const QString& path, const QString& interface, const QString& method,
                       const QVariantList& arguments = {}, int timeoutMs = 5000) {
    QDBusMessage message = QDBusMessage::createMethodCall(shell, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, timeoutMs);
}

// The test helper extension: keys pressed on its keyboard, and the windows the shell shows.
bool keys(const QString& combination) {
    return callShell("/app/vellumor/TestHelper", "app.vellumor.TestHelper", "Keys", {combination}).type() ==
           QDBusMessage::ReplyMessage;
}

bool hold(const QString& combination, bool down) {
    return callShell("/app/vellumor/TestHelper", "app.vellumor.TestHelper", "Hold", {combination, down}).type() ==
           QDBusMessage::ReplyMessage;
}

bool type(const QString& text) {
    return callShell("/app/vellumor/TestHelper", "app.vellumor.TestHelper", "Type", {text}).type() ==
           QDBusMessage::ReplyMessage;
}

struct Window {
    QString title, wmClass;
    qint64 pid = 0;
    bool focused = false;
    QRect frame;
};

std::vector<Window> windows() {
    const QDBusMessage reply = callShell("/app/vellumor/TestHelper", "app.vellumor.TestHelper", "Windows");
    std::vector<Window> out;
    if (reply.type() != QDBusMessage::ReplyMessage) return out;
    for (const QJsonValue& value : QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array()) {
        const QJsonObject o = value.toObject();
        out.push_back({o["title"].toString(), o["wmClass"].toString(), o["pid"].toInteger(), o["focused"].toBool(),
                       QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt())});
    }
    return out;
}

std::optional<Window> panelOf(qint64 pid) {
    for (const Window& window : windows())
        if (window.pid == pid && window.title == "Vellumor") return window;
    return std::nullopt;
}

bool focused(qint64 pid) {
    for (const Window& window : windows())
        if (window.pid == pid && window.focused) return true;
    return false;
}

bool activate(qint64 pid) {
    return callShell("/app/vellumor/TestHelper", "app.vellumor.TestHelper", "Activate", {uint(pid)}).type() ==
           QDBusMessage::ReplyMessage;
}

bool panelShown(qint64 pid) {
    for (const Window& window : windows())
        if (window.pid == pid && window.title == "Vellumor" && window.focused) return true;
    return false;
}

bool noWindowOf(qint64 pid) {
    for (const Window& window : windows())
        if (window.pid == pid) return false;
    return true;
}

// A notice the shell draws for the program on its own layer.
struct ShellNotice {
    QRect frame;
    bool reactive = true, focusable = true;
};

std::vector<ShellNotice> shellNotices() {
    const QDBusMessage reply = callShell("/app/vellumor/TestHelper", "app.vellumor.TestHelper", "ShellNotices");
    std::vector<ShellNotice> out;
    if (reply.type() != QDBusMessage::ReplyMessage) return out;
    for (const QJsonValue& value : QJsonDocument::fromJson(reply.arguments().value(0).toString().toUtf8()).array()) {
        const QJsonObject o = value.toObject();
        out.push_back({QRect(o["x"].toInt(), o["y"].toInt(), o["width"].toInt(), o["height"].toInt()),
                       o["reactive"].toBool(), o["focusable"].toBool()});
    }
    return out;
}

// The notice is the shell's, takes neither keys nor clicks, and sits low in the middle of
// the 1280 by 800 screen; no window of the program's stays on the screen meanwhile.
::testing::AssertionResult noticeShownByTheShell(qint64 pid) {
    if (!waitUntil([] { return !shellNotices().empty(); }))
        return ::testing::AssertionFailure() << "no notice" << (noWindowOf(pid) ? "" : ", but a window of the program's");
    const std::vector<ShellNotice> notices = shellNotices();
    if (notices.size() != 1) return ::testing::AssertionFailure() << notices.size() << " notices";
    const ShellNotice& notice = notices.front();
    if (notice.reactive || notice.focusable) return ::testing::AssertionFailure() << "the notice takes input";
    if (std::abs(notice.frame.center().x() - 640) > 2 || notice.frame.bottom() < 560 || notice.frame.bottom() > 790 ||
        notice.frame.width() < 40 || notice.frame.height() < 20)
        return ::testing::AssertionFailure() << "the notice is at " << notice.frame.x() << ", " << notice.frame.y()
                                             << " sized " << notice.frame.width() << "x" << notice.frame.height();
    // The panel, hidden the moment before, may take that long to go.
    if (!waitUntil([&] { return noWindowOf(pid); }, 1s))
        return ::testing::AssertionFailure() << "a window of the program's is on the screen";
    return ::testing::AssertionSuccess();
}


bool shellAnswers() {
    return callShell("/org/gnome/Shell", "org.freedesktop.DBus.Peer", "Ping").type() == QDBusMessage::ReplyMessage;
}

// The program looks at each announced change at once: what it has not done within this,
// it does not do.
constexpr auto aWhile = 1500ms;

bool entriesStayAt(const fs::path& data, std::size_t count) {
    return !waitUntil([&] { return entriesIn(data).size() != count; }, aWhile);
}

void installEntry(const std::string& id, const std::string& name) {
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(folder);
    std::ofstream(folder / (id + ".desktop")) << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=true\n";
}

// A Qt window of the tests' own, focused by the helper extension when it appears.
class Client {
public:
    explicit Client(const QString& appID, int fields = 1) {
        process_.start("/usr/bin/env",
                       {"QT_QPA_PLATFORM=wayland", VELLUMOR_GNOME_CLIENT, appID, QString::number(fields)});
        process_.waitForStarted(5000);
        ready_ = line("ready", 15s);
    }
    ~Client() {
        if (process_.state() == QProcess::NotRunning) return;
        process_.write("quit\n");
        if (!process_.waitForFinished(3000)) process_.kill();
        process_.waitForFinished(2000);
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool ready() const { return ready_; }
    qint64 pid() const { return process_.processId(); }

    // Waits for the next line of output, after those already waited for, that starts so.
    bool line(const QByteArray& prefix, std::chrono::milliseconds timeout = 10s) {
        return waitUntil([&] {
            seen_ += process_.readAllStandardOutput();
            while (true) {
                const auto end = seen_.indexOf('\n', consumed_);
                if (end < 0) return false;
                const QByteArray next = seen_.mid(consumed_, end - consumed_);
                consumed_ = end + 1;
                if (next.startsWith(prefix)) return true;
            }
        }, timeout);
    }
    // Arms the copy, then presses a key in the window, as a person copies.
    bool copy(const QByteArray& command) {
        process_.write(command + "\n");
        if (!line("armed")) return false;
        if (!waitUntil([&] { return focused(pid()); })) return false;
        return keys("c") && line("copied");
    }
    // Selects the words one more at a time, a key press each, as a slow drag across them
    // remakes the selection at every step; it rests long enough after the second to be
    // read there, as a drag that pauses.
    bool selectStepByStep(const QByteArray& words) {
        process_.write("select " + words + "\n");
        if (!line("armed")) return false;
        if (!waitUntil([&] { return focused(pid()); })) return false;
        for (qsizetype step = 0; step <= words.count(' '); ++step) {
            if (!keys("shift+Right") || !line("selected:")) return false;
            testing::settle(step == 1 ? 600ms : 100ms);
        }
        return true;
    }
    // The types other clients have asked it for ("primary TYPE" for its mouse selection).
    QStringList requests() {
        seen_ += process_.readAllStandardOutput();
        QStringList out;
        for (const QByteArray& each : seen_.split('\n'))
            if (each.startsWith("requested ")) out << QString::fromUtf8(each.mid(10));
        return out;
    }
    void quit() {
        process_.write("quit\n");
        process_.waitForFinished(5000);
    }

private:
    QProcess process_;
    QByteArray seen_;
    qsizetype consumed_ = 0;
    bool ready_ = false;
};

class GnomeTest : public ::testing::Test {
protected:
    // The program on a fresh data folder, up once a second start has made it show its
    // panel (placed and focused by the extension) and Escape has hidden it again.
    std::unique_ptr<ProgramProcess> startProgram(const fs::path& data) {
        auto program = std::make_unique<ProgramProcess>(data);
        EXPECT_TRUE(waitUntil([&] {
            return !program->isRunning() ||
                   QDBusConnection::sessionBus().interface()->servicePid("app.vellumor.Vellumor").value() ==
                       uint(program->pid());
        }, 20s) && program->isRunning())
            << "the program did not start";
        showAndHidePanel(*program, data);
        return program;
    }

    void showAndHidePanel(ProgramProcess& program, const fs::path& data) {
        for (int attempt = 0; attempt < 3 && !panelShown(program.pid()); ++attempt) {
            ProgramProcess second(data);
            EXPECT_EQ(second.waitForExit(10s), 0) << "a second start did not end";
            waitUntil([&] { return panelShown(program.pid()); }, 5s);
        }
        ASSERT_TRUE(panelShown(program.pid())) << "a second start showed no panel";
        // A key pressed the instant the window is focused may reach the shell before the
        // window hears it has the keyboard: a person would press it again.
        bool hidden = false;
        for (int attempt = 0; attempt < 3 && !hidden; ++attempt)
            hidden = keys("Escape") && waitUntil([&] { return noWindowOf(program.pid()); }, 3s);
        EXPECT_TRUE(hidden) << "Escape left the panel open";
    }

    static fs::path withExcluded(const fs::path& data, const std::string& id) {
        std::ofstream(data / "settings.json")
            << R"({"hasSeenWelcome":true,"excludedApps":[{"bundleID":")" << id << R"(","name":"Vault"}]})";
        return data;
    }
};


// Nothing our extension did made GNOME Shell log a JavaScript error.
void expectNoExtensionErrors() {
    std::ifstream log(std::getenv("VELLUMOR_GNOME_SHELL_LOG"));
    std::string line;
    while (std::getline(log, line)) {
        if (line.find("JS ERROR") != std::string::npos || line.find("JS WARNING") != std::string::npos) {
            EXPECT_EQ(line.find("vellumor"), std::string::npos) << line;
        }
    }
}

TEST_F(GnomeTest, CaptureOfATextAPictureAndAFileListCopiedInAWindowWithItsApplication) {
    installEntry("org.example.Copier", "Copier Pad");
    const fs::path data = dataFolder("data-capture");
    const fs::path report = data / "report.txt";
    std::ofstream(report) << "report";
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    Client copier("org.example.Copier");
    ASSERT_TRUE(copier.ready());

    struct Case {
        const char* name;
        QByteArray command;
        ClipKind kind;
        std::string text;
        std::vector<std::string> files;
    };
    const std::vector<Case> cases{
        {"text", "text copied in a Qt window", ClipKind::text, "copied in a Qt window", {}},
        {"picture", "image", ClipKind::image, "", {}},
        {"file list", QByteArray("files ") + report.c_str(), ClipKind::file, "", {report.string()}},
    };
    std::size_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(copier.copy(c.command));
        ASSERT_TRUE(waitUntil([&] { return entriesIn(data).size() == count + 1; })) << "not recorded";
        ++count;
        const ClipItem item = entriesIn(data).front();
        EXPECT_EQ(item.kind, c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(item.text, c.text);
        }
        EXPECT_EQ(item.filePaths, c.files);
        EXPECT_EQ(item.sourceBundleID, "org.example.Copier");
        EXPECT_EQ(item.sourceAppName, "Copier Pad");
    }
    expectNoExtensionErrors();
}

TEST_F(GnomeTest, CaptureOfAnExcludedApplicationReadsAndRecordsNothingNorWhenTheShellKeepsItsCopy) {
    installEntry("org.example.Vault", "Vault");
    installEntry("org.example.Copier", "Copier Pad");
    const fs::path data = withExcluded(dataFolder("data-excluded"), "org.example.Vault");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());

    {
        Client vault("org.example.Vault");
        ASSERT_TRUE(vault.ready());
        // GNOME Shell keeps no file list of its own, so nobody may ask for this one.
        ASSERT_TRUE(vault.copy("files /etc/hostname"));
        EXPECT_TRUE(entriesStayAt(data, 0)) << "an excluded application's files were recorded";
        EXPECT_EQ(vault.requests(), QStringList{}) << "an excluded application's copy was read";
        // A text it keeps for itself, reading it once; the program must not ask at all.
        ASSERT_TRUE(vault.copy("text hunter2 the vault's secret"));
        EXPECT_TRUE(entriesStayAt(data, 0)) << "an excluded application's text was recorded";
        EXPECT_LE(vault.requests().size(), 1) << vault.requests().join(", ").toStdString();
        vault.quit();
    }
    // GNOME Shell now announces the copy it kept, with no application behind it: the
    // same copy, not a new one.
    EXPECT_TRUE(entriesStayAt(data, 0)) << "the shell's copy of an excluded application's text was recorded";
    EXPECT_FALSE(entryWithText(data, "hunter2 the vault's secret"));

    Client copier("org.example.Copier");
    ASSERT_TRUE(copier.ready());
    ASSERT_TRUE(copier.copy("text an ordinary copy"));
    EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "an ordinary copy").has_value(); }))
        << "the program was not watching";
    EXPECT_EQ(entriesIn(data).size(), 1u);
    expectNoExtensionErrors();
}

// A copy made while an excluded application is in front, with the focus moving on 20 ms
// later while the program is still reading a silent owner, is judged by the excluded one.
TEST_F(GnomeTest, CaptureOfAnExcludedApplicationStaysUnreadWhenTheFocusMovesOnWhileTheProgramIsBusy) {
    installEntry("org.example.Vault", "Vault");
    installEntry("org.example.Copier", "Copier Pad");
    const fs::path data = withExcluded(dataFolder("data-excluded-busy"), "org.example.Vault");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    Client copier("org.example.Copier");
    ASSERT_TRUE(copier.ready());
    Client vault("org.example.Vault");
    ASSERT_TRUE(vault.ready());
    Client silent("org.example.Copier");
    ASSERT_TRUE(silent.ready());

    ASSERT_TRUE(silent.copy("hang"));
    ASSERT_TRUE(waitUntil([&] { return !silent.requests().isEmpty(); }))
        << "the program did not start reading the silent owner";
    ASSERT_TRUE(activate(vault.pid()));
    ASSERT_TRUE(waitUntil([&] { return focused(vault.pid()); })) << "the vault did not come to the front";
    // A file list, which GNOME Shell does not keep: any read of it is the program's.
    ASSERT_TRUE(vault.copy("files /etc/hostname"));
    testing::settle(20ms);
    ASSERT_TRUE(activate(copier.pid()));
    ASSERT_TRUE(waitUntil([&] { return focused(copier.pid()); }));
    // Past the read budget (5 s), so the program has come to the vault's copy before the next.
    testing::settle(6s);
    ASSERT_TRUE(copier.copy("text an ordinary copy"));
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "an ordinary copy").has_value(); }, 20s))
        << "the program was not watching";
    EXPECT_EQ(vault.requests(), QStringList{}) << "an excluded application's copy was read";
    EXPECT_EQ(entriesIn(data).size(), 1u) << "an excluded application's files were recorded";
    ::kill(static_cast<pid_t>(silent.pid()), SIGKILL);
    expectNoExtensionErrors();
}

TEST_F(GnomeTest, CaptureOfAGrowingMouseSelectionIsOneEntryWithTheOptionOnAndNothingReadWithItOff) {
    installEntry("org.example.Selector", "Selector Pad");
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "on" : "off");
        const fs::path data = dataFolder(on ? "data-selection-on" : "data-selection-off");
        std::ofstream(data / "settings.json")
            << (on ? R"({"hasSeenWelcome":true,"recordMouseSelections":true})" : R"({"hasSeenWelcome":true})");
        auto program = startProgram(data);
        ASSERT_FALSE(HasFailure());
        Client selector("org.example.Selector");
        ASSERT_TRUE(selector.ready());
        // Recording, as a copy shows.
        ASSERT_TRUE(selector.copy("text recording"));
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "recording").has_value(); }));

        ASSERT_TRUE(selector.selectStepByStep("alpha beta gamma delta epsilon"));
        const std::size_t expected = on ? 2 : 1;
        // Held until it has stopped growing for a moment and a half.
        waitUntil([&] { return entriesIn(data).size() > expected; }, 4s);
        const auto entries = entriesIn(data);
        ASSERT_EQ(entries.size(), expected);
        const QStringList selectionReads = selector.requests().filter(QRegularExpression("^primary "));
        if (on) {
            EXPECT_EQ(entries.front().text, "alpha beta gamma delta epsilon");
            EXPECT_EQ(entries.front().sourceBundleID, "org.example.Selector");
            EXPECT_EQ(entries.front().sourceAppName, "Selector Pad");
        } else {
            EXPECT_EQ(selectionReads, QStringList{}) << "the mouse selection was read with the option off";
        }
    }
    expectNoExtensionErrors();
}

TEST_F(GnomeTest, PanelOpensOnTheShortcutAndEnterPastesIntoTheWindowThatWasInFront) {
    installEntry("org.example.Copier", "Copier Pad");
    const fs::path data = dataFolder("data-panel");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    Client client("org.example.Copier");
    ASSERT_TRUE(client.ready());
    for (const char* text : {"alpha invoice", "beta meeting", "gamma report"}) {
        ASSERT_TRUE(client.copy(QByteArray("text ") + text));
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }

    // The panel opens beside the pointer, as the settings ask by default.
    ASSERT_EQ(callShell("/app/vellumor/TestHelper", "app.vellumor.TestHelper", "MovePointer", {300, 200}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(keys("super+shift+v"));
    ASSERT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "the shortcut showed no panel";
    EXPECT_TRUE(waitUntil([&] { return panelOf(program->pid()) && panelOf(program->pid())->frame.topLeft() == QPoint(304, 204); }, 3s))
        << "the panel is at " << (panelOf(program->pid()) ? panelOf(program->pid())->frame.x() : -1) << ", "
        << (panelOf(program->pid()) ? panelOf(program->pid())->frame.y() : -1);
    testing::settle();  // the window hears it has the keyboard
    ASSERT_TRUE(type("meet"));
    ASSERT_TRUE(keys("Return"));
    EXPECT_TRUE(client.line("text:beta meeting")) << "the filtered entry was not pasted";
    EXPECT_TRUE(waitUntil([&] { return noWindowOf(program->pid()); }));

    // The paste is the program's own copy: not recorded again, while a later copy is.
    EXPECT_TRUE(entriesStayAt(data, 3)) << "the paste was recorded";
    ASSERT_TRUE(client.copy("text delta after the paste"));
    EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "delta after the paste").has_value(); }));
    EXPECT_EQ(entriesIn(data).size(), 4u);
    expectNoExtensionErrors();
}

TEST_F(GnomeTest, PanelCopyOnlyPickSaysCopiedInTheShellAndTheKeysTypedNextReachTheWindowInFront) {
    installEntry("org.example.Copier", "Copier Pad");
    const fs::path data = dataFolder("data-copied");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    // Every new window is focused by the helper here: a notice shown as a window would be
    // seen, and would take the keys.
    Client client("org.example.Copier");
    ASSERT_TRUE(client.ready());
    for (const char* text : {"alpha invoice", "beta meeting"}) {
        ASSERT_TRUE(client.copy(QByteArray("text ") + text));
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }
    ASSERT_TRUE(keys("super+shift+v"));
    ASSERT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "the shortcut showed no panel";
    testing::settle();  // the window hears it has the keyboard
    ASSERT_TRUE(keys("Down"));
    ASSERT_TRUE(keys("ctrl+c"));
    EXPECT_TRUE(noticeShownByTheShell(program->pid())) << "Copied";
    testing::settle();  // time enough for a new window to be focused
    EXPECT_TRUE(focused(client.pid())) << "the window in front lost the focus";
    // The user goes on in the window: a key, then their own paste of what was copied.
    ASSERT_TRUE(type("+"));
    EXPECT_TRUE(client.line("text:+")) << "a key typed while the notice shows did not reach the window";
    ASSERT_TRUE(keys("ctrl+v"));
    EXPECT_TRUE(client.line("text:+alpha invoice")) << "the pick was not copied";
    EXPECT_TRUE(waitUntil([] { return shellNotices().empty(); }, 5s)) << "the notice stays";
    EXPECT_TRUE(noWindowOf(program->pid()));
    EXPECT_TRUE(entriesStayAt(data, 2)) << "the pick was recorded again";
    expectNoExtensionErrors();
}

TEST_F(GnomeTest, FaultsStrangersOnTheBusAreRefusedBothWays) {
    const QString bridge = "/app/vellumor/Bridge", bridgeInterface = "app.vellumor.Bridge1";
    auto bus = QDBusConnection::sessionBus();
    // A process that holds the program's name but is another executable.
    ASSERT_TRUE(bus.interface()->registerService("app.vellumor.Vellumor").isValid());
    EXPECT_EQ(callShell(bridge, bridgeInterface, "Register", {uint(2)}).errorName(),
              "org.freedesktop.DBus.Error.AccessDenied");
    bus.interface()->unregisterService("app.vellumor.Vellumor");

    const fs::path data = dataFolder("data-strangers");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const struct {
        const char* method;
        QVariantList arguments;
    } calls[] = {
        {"Register", {uint(2)}},
        {"FocusedWindow", {}},
        {"RunningApplications", {}},
        {"SetClipboard", {QString("text/plain;charset=utf-8"), QByteArray("planted")}},
        {"Read", {QString("clipboard"), qulonglong(1), QString("text/plain;charset=utf-8"), QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1])), uint(1000)}},
        {"Read", {QString("primary"), qulonglong(1), QString("text/plain;charset=utf-8"), QVariant::fromValue(QDBusUnixFileDescriptor(pipe[1])), uint(1000)}},
        {"WatchPrimary", {true}},
        {"Paste", {false}},
        {"SetShortcut", {QString("toggle-panel"), QString("<Super>0x26")}},
        {"SetShortcut", {QString("paste-next"), QString("<Super>0x27")}},
        {"ModifiersHeld", {}},
        {"ShowNotice", {QByteArray("\x89PNG\r\n\x1a\n planted"), uint(1), uint(100)}},
        {"HideNotice", {uint(0)}},
    };
    ::close(pipe[1]);
    for (const auto& call : calls) {
        SCOPED_TRACE(call.method);
        EXPECT_EQ(callShell(bridge, bridgeInterface, call.method, call.arguments).errorName(),
                  "org.freedesktop.DBus.Error.AccessDenied");
    }
    char byte;
    ::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    EXPECT_LE(::read(pipe[0], &byte, 1), 0) << "the stranger was sent the clipboard";
    ::close(pipe[0]);
    EXPECT_TRUE(shellNotices().empty()) << "a stranger showed a notice";

    // A stranger posing as GNOME Shell to tell the program of a copy.
    const QString programName = bus.interface()->serviceOwner("app.vellumor.Vellumor").value();
    QDBusMessage posing = QDBusMessage::createMethodCall(programName, "/app/vellumor/Vellumor/Bridge",
                                                         "app.vellumor.BridgeClient1", "ClipboardChanged");
    posing << qulonglong(999) << QString("new") << QStringList{"text/plain;charset=utf-8"} << QVariantMap{};
    EXPECT_EQ(bus.call(posing, QDBus::Block, 5000).errorName(), "org.freedesktop.DBus.Error.AccessDenied");
    EXPECT_TRUE(entriesStayAt(data, 0));
    expectNoExtensionErrors();
}

TEST_F(GnomeTest, FaultsAHundredMebibyteCopyIsCappedAndAnOwnerThatNeverAnswersIsBounded) {
    installEntry("org.example.Copier", "Copier Pad");
    const fs::path data = dataFolder("data-hostile");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    {
        Client big("org.example.Copier");
        ASSERT_TRUE(big.ready());
        ASSERT_TRUE(big.copy("big 100"));
        EXPECT_TRUE(entriesStayAt(data, 0)) << "a copy past the size limit was recorded";
        ASSERT_TRUE(big.copy("text small after the big one"));
        EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "small after the big one").has_value(); }, 20s));
    }
    {
        Client hanging("org.example.Copier");
        ASSERT_TRUE(hanging.ready());
        ASSERT_TRUE(hanging.copy("hang"));
        QElapsedTimer elapsed;
        elapsed.start();
        // The shell never waits on the owner, nor on the program.
        EXPECT_TRUE(shellAnswers());
        EXPECT_LT(elapsed.elapsed(), 2000);
        Client next("org.example.Copier");
        ASSERT_TRUE(next.ready());
        ASSERT_TRUE(next.copy("text after the silent owner"));
        EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "after the silent owner").has_value(); }, 20s));
        // The read's budget is 5 s; generous for a loaded machine.
        EXPECT_LT(elapsed.elapsed(), 15000) << "the silent owner held the program up";
        EXPECT_EQ(entriesIn(data).size(), 2u);
        ::kill(static_cast<pid_t>(hanging.pid()), SIGKILL);
    }
    expectNoExtensionErrors();
}

TEST_F(GnomeTest, PanelMarksThreeEntriesAndPasteNextPastesThemIntoThreeFieldsInCopyOrder) {
    installEntry("org.example.Form", "Form Pad");
    const fs::path data = dataFolder("data-queue");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    // Every new window is focused by the helper here: a notice ("2 of 3") shown as a window
    // would be seen, and would take the keys.
    Client form("org.example.Form", 3);
    ASSERT_TRUE(form.ready());
    const std::vector<std::string> copied{"first for the name", "second for the street", "third for the town"};
    for (const std::string& text : copied) {
        ASSERT_TRUE(form.copy("text " + QByteArray::fromStdString(text)));
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }

    // The newest is on top: marked from there down, the three are pasted oldest first.
    ASSERT_TRUE(keys("super+shift+v"));
    ASSERT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "the shortcut showed no panel";
    testing::settle();  // the window hears it has the keyboard
    for (const char* key : {"ctrl+space", "Down", "ctrl+space", "Down", "ctrl+space", "Return"}) ASSERT_TRUE(keys(key));
    // Each paste shows its notice ("1 of 3"), and what the user types next still goes to
    // the form.
    const auto typedOnAfter = [&](std::size_t field) {
        const QByteArray name = "text " + QByteArray::number(field) + ":";
        const QByteArray entry = QByteArray::fromStdString(copied[field - 1]);
        if (!form.line(name + entry)) return ::testing::AssertionFailure() << "the entry was not pasted";
        if (auto shown = noticeShownByTheShell(program->pid()); !shown) return shown;
        if (!type("+") || !form.line(name + entry + "+"))
            return ::testing::AssertionFailure() << "a key typed after the paste did not reach the form";
        // Gone before the next press, as when the user takes a while over each field.
        if (!waitUntil([] { return shellNotices().empty(); }, 5s)) return ::testing::AssertionFailure() << "notice stays";
        return ::testing::AssertionSuccess();
    };
    EXPECT_TRUE(typedOnAfter(1)) << "Enter";
    ASSERT_TRUE(keys("Tab"));
    testing::settle();
    ASSERT_TRUE(keys("super+shift+n"));
    EXPECT_TRUE(typedOnAfter(2)) << "Paste next into field 2";
    // Pressed as people do, the modifiers let go a while after the key: the paste waits
    // for them, or it would be typed as Super+Shift+Ctrl+V.
    ASSERT_TRUE(keys("Tab"));
    testing::settle();
    ASSERT_TRUE(hold("super+shift", true));
    ASSERT_TRUE(keys("n"));
    testing::settle();
    ASSERT_TRUE(hold("super+shift", false));
    EXPECT_TRUE(typedOnAfter(3)) << "Paste next into field 3";
    // A fourth press: the queue is finished, nothing is pasted, and what the user types
    // next still goes to the form, back in its first field (whose text Tab selected).
    ASSERT_TRUE(keys("Tab"));
    testing::settle();
    ASSERT_TRUE(keys("super+shift+n"));
    EXPECT_TRUE(noticeShownByTheShell(program->pid())) << "Queue finished";
    ASSERT_TRUE(type("+"));
    EXPECT_TRUE(form.line("text 1:+")) << "a fourth press pasted, or its notice took the focus";
    EXPECT_FALSE(form.line("text", aWhile)) << "a fourth press pasted";
    EXPECT_TRUE(entriesStayAt(data, 3)) << "the pastes were recorded";
    expectNoExtensionErrors();
}

// On Wayland a GNOME Shell that restarts takes every client with it, the program too;
// what a running program meets is its extension turned off and on again, as GNOME Shell
// does at every screen lock.
bool setExtension(const char* method) {
    return callShell("/org/gnome/Shell", "org.gnome.Shell.Extensions", method, {QString("vellumor-bridge@vellumor.app")})
               .type() == QDBusMessage::ReplyMessage;
}

TEST_F(GnomeTest, LifecycleTheExtensionTurnedOffAndOnIsFoundAgainAndQuittingLeavesTheShellRunning) {
    installEntry("org.example.Copier", "Copier Pad");
    const fs::path data = dataFolder("data-lifecycle");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    Client copier("org.example.Copier");
    ASSERT_TRUE(copier.ready());

    ASSERT_TRUE(setExtension("DisableExtension"));
    ASSERT_TRUE(copier.copy("text copied while the extension was off"));
    EXPECT_TRUE(entriesStayAt(data, 0)) << "a copy was recorded without the extension";
    ASSERT_TRUE(setExtension("EnableExtension"));
    EXPECT_TRUE(program->isRunning());
    // Registering again takes the extension a moment: copies are made until one is seen.
    int attempt = 0;
    EXPECT_TRUE(waitUntil([&] {
        const QByteArray text = "copied after the extension came back " + QByteArray::number(++attempt);
        return copier.copy("text " + text) &&
               waitUntil([&] { return entryWithText(data, text.toStdString()).has_value(); }, 1s);
    }, 20s)) << "the program did not find its extension again";
    EXPECT_FALSE(entryWithText(data, "copied while the extension was off"));
    // The shortcuts are held again too: Paste next, with nothing queued, says so.
    ASSERT_TRUE(keys("super+shift+v"));
    EXPECT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "the shortcut showed no panel";
    testing::settle();  // the window hears it has the keyboard
    EXPECT_TRUE(keys("Escape"));
    EXPECT_TRUE(waitUntil([&] { return noWindowOf(program->pid()); }));
    ASSERT_TRUE(waitUntil([&] { return focused(copier.pid()); }));
    ASSERT_TRUE(keys("super+shift+n"));
    EXPECT_TRUE(noticeShownByTheShell(program->pid())) << "Paste next showed no notice";
    EXPECT_FALSE(copier.line("text:", aWhile)) << "Paste next is not held";

    program->signal(SIGTERM);
    EXPECT_EQ(program->waitForExit(), 0);
    EXPECT_TRUE(shellAnswers()) << "GNOME Shell ended with the program";
    // The extension let go of the shortcuts: the keys now reach the window in front.
    for (const char* shortcut : {"super+shift+v", "super+shift+n"}) {
        SCOPED_TRACE(shortcut);
        ASSERT_TRUE(waitUntil([&] { return focused(copier.pid()); }));
        ASSERT_TRUE(keys(shortcut));
        EXPECT_TRUE(copier.line("text:", 5s)) << "the shortcut is still held";
    }
    EXPECT_TRUE(shellAnswers());
    expectNoExtensionErrors();
}

// Run beside an extension that speaks another version of the interface.
TEST_F(GnomeTest, VersionsAnExtensionOfAnotherVersionIsToldOfOnceAndNothingIsRecorded) {
    const fs::path data = dataFolder("data-versions");
    {
        ProgramProcess program(data);
        // The window that says so comes up and takes the focus; Return closes it.
        ASSERT_TRUE(waitUntil([&] {
            for (const Window& window : windows())
                if (window.pid == program.pid() && window.focused) return true;
            return false;
        }, 20s)) << "no window told of the other version";
        testing::settle();
        EXPECT_TRUE(keys("Return"));
        EXPECT_EQ(program.waitForExit(), 1);
    }
    EXPECT_TRUE(fs::exists(data / ".gnome-extension-other-version-told"));
    EXPECT_TRUE(entriesIn(data).empty());
    // Told once: the next start says so on standard error only, and ends.
    ProgramProcess again(data);
    EXPECT_EQ(again.waitForExit(20s), 1);
    EXPECT_TRUE(noWindowOf(again.pid()));
}

}  // namespace
}  // namespace vellumor::e2e
