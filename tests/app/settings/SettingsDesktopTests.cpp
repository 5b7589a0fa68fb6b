// The settings and welcome windows on a desktop: opened from the tray menu of a shell
// built in this process, typed into and clicked with xdotool, beside another X client
// that holds a shortcut; and the real program started twice for the welcome.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "SampleHistory.h"
#include "DesktopSupport.h"
#include "TestSupport.h"
#include "app/model/AppModel.h"
#include "app/settings/GeneralSettings.h"
#include "app/settings/HistorySettings.h"
#include "app/settings/HotkeyRecorder.h"
#include "app/settings/SettingsView.h"
#include "app/settings/SettingsWindows.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/StatusItem.h"
#include "app/shell/TrayNotice.h"
#include "app/shell/WindowPresenter.h"

namespace vellumor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
// A short name for the function. Each test passes its own folder name, so settings and history of
// one test do not turn up in another.
const auto scratch = testing::scratchFolder;

// True when the tool ran and ended with exit code 0. That says the input was sent, not that a
// window has handled it, so callers wait for the effect afterwards.
bool xdotool(const QStringList& arguments) { return testing::run("xdotool", arguments).exitCode == 0; }

bool clickAt(const QPoint& global) {
    // Moving and clicking go into one call, so the pointer is in place before button 1 is pressed.
    return xdotool({"mousemove", QString::number(global.x()), QString::number(global.y()), "click", "1"});
}

// Aims at the middle of the widget in screen coordinates. A real pointer event goes to whatever
// window lies there, so the widget has to be visible and uncovered.
bool click(QWidget& widget) { return clickAt(widget.mapToGlobal(widget.rect().center())); }

// The tray host embeds the icon as a window of the program's class.
bool trayIconShown() {
    // Lists all windows of the display, including those of other processes, which is what lets the
    // test see the icon of the separately started program.
    const auto tree = testing::run("xwininfo", {"-root", "-tree"});
    // Matches the instance and class name followed by a size of 24x24. The size tells the embedded
    // icon from the other windows of the program, which have the same class. Static, so the
    // pattern is compiled once although the function is polled.
    static const QRegularExpression icon(R"(\("vellumor" "Vellumor"\)\s+24x24)");
    return icon.match(QString::fromUtf8(tree.output)).hasMatch();
}

// The shell with its real settings and welcome windows; the panel only counts.
class SettingsDesktopTest : public ::testing::Test {
protected:
    // Starts the shell inside the test process on the given data folder. The variable has to be
    // set before the delegate is launched, because that is when the store is located.
    void launch(const fs::path& dataFolder) {
        ::setenv("VELLUMOR_DATA_DIR", dataFolder.c_str(), 1);
        // The delegate calls this function to get its windows. The two panel actions are replaced
        // by a counter, while SettingsWindows::install adds the real settings and welcome windows.
        // Capturing this is fine because TearDown destroys the delegate before the fixture goes.
        delegate = std::make_unique<AppDelegate>(Platform::linuxDesktop, [this](AppDelegate& app) {
            ShellWindows windows;
            windows.togglePanel = [this] { ++toggles; };
            windows.showPanel = [this] { ++toggles; };
            SettingsWindows::install(app, windows);
            return windows;
        });
        ASSERT_TRUE(delegate->launch({}));
    }
    void TearDown() override {
        // The windows go first, since they work on the model that the delegate owns. Then the
        // delegate shuts down and is destroyed, and the variable is removed last so that the next
        // test starts without it.
        WindowPresenter::shared().reset();
        // Null if a test stopped before launch created it.
        if (delegate) delegate->willTerminate();
        delegate.reset();
        ::unsetenv("VELLUMOR_DATA_DIR");
    }
    // Valid after launch; before that the delegate is null.
    AppModel& model() { return *delegate->model(); }
    SettingsView* settingsWindow() {
        // The presenter hands out plain widgets. The cast relies on the settings ID being used for
        // a SettingsView and leaves a null pointer null, which callers check while the window does
        // not exist yet.
        return static_cast<SettingsView*>(WindowPresenter::shared().window(SettingsWindows::settingsID));
    }
    QWidget* welcomeWindow() { return WindowPresenter::shared().window(SettingsWindows::welcomeID); }

    // Opens the tray menu with a click on the icon and chooses "Settings…".
    bool chooseSettingsFromTray() {
        QSystemTrayIcon& tray = delegate->statusItem()->trayIcon();
        // The icon has no usable geometry until the tray host has placed it, and the click below
        // needs its position.
        if (!testing::waitUntil([&] { return tray.geometry().isValid() && !tray.geometry().isEmpty(); })) {
            ADD_FAILURE() << "the tray icon has no place on the screen";
            return false;
        }
        QMenu& menu = delegate->statusItem()->menu();
        // The icon takes clicks once the tray host has embedded it; until then, again.
        const bool opened = testing::waitUntil([&] {
            if (!clickAt(tray.geometry().center())) return false;
            return testing::waitUntil([&] { return menu.isVisible(); }, 1s);
        });
        if (!opened) {
            ADD_FAILURE() << "no menu after a click at " << tray.geometry().center().x() << "," << tray.geometry().center().y();
            return false;
        }
        // The entry is found by its English text, so the program has to run in English. The menu
        // must be open at this point, because the position of the entry on the screen is clicked.
        for (QAction* action : menu.actions())
            if (action->text() == QStringLiteral("Settings…"))
                return clickAt(menu.mapToGlobal(menu.actionGeometry(action).center()));
        return false;
    }
    // Types keys into whatever window has the keyboard.
    bool type(const QString& keys) {
        // Splits at spaces, so "Up Up" sends two keys one after the other, while "ctrl+w" stays
        // one combination. The delay of 30 milliseconds separates the keystrokes.
        return xdotool(QStringList{"key", "--delay", "30"} + keys.split(u' ', Qt::SkipEmptyParts));
    }
    // Sends the keys and returns how often the panel was asked for. It returns soon after the
    // first toggle; when none comes it waits the full three seconds, so an expected 0 always costs
    // that time.
    int pressesOf(const QString& keys) {
        const int before = toggles;
        type(keys);
        testing::waitUntil([&] { return toggles > before; }, 3s);
        return toggles - before;
    }

    std::unique_ptr<AppDelegate> delegate;
    // Counts both toggling and showing the panel, which the tests do not tell apart.
    int toggles = 0;
};

TEST_F(SettingsDesktopTest, TheTrayOpensOneSettingsWindowOnGeneralAndCtrlWClosesIt) {
    launch(scratch("data-tray"));
    // A new data folder makes this a first start, so the welcome appears and has to be closed
    // before it gets in the way of the clicks.
    ASSERT_TRUE(testing::waitUntil([&] { return welcomeWindow() && welcomeWindow()->isVisible(); }));
    welcomeWindow()->close();

    ASSERT_TRUE(chooseSettingsFromTray());
    ASSERT_TRUE(testing::waitUntil([&] { return settingsWindow() && settingsWindow()->isActiveWindow(); }));
    SettingsView* first = settingsWindow();
    EXPECT_EQ(first->windowTitle(), "Vellumor Settings");
    EXPECT_EQ(first->width(), 540);
    // Leaves the window on another tab, so that returning to General below is the work of the tray
    // entry and not just the state it was in.
    first->setTab(SettingsTab::privacy);

    ASSERT_TRUE(chooseSettingsFromTray());
    ASSERT_TRUE(testing::waitUntil([&] { return settingsWindow()->tab() == SettingsTab::general; }));
    EXPECT_EQ(settingsWindow(), first);
    // Asks the X server instead of the presenter. The tool prints one window ID per line, so a
    // second settings window would add a line.
    const auto tree = testing::run("xdotool", {"search", "--name", "^Vellumor Settings$"});
    EXPECT_EQ(tree.output.trimmed().split('\n').size(), 1) << "one settings window";

    // Typed keys go to the window with the keyboard focus, so typing earlier could send Ctrl+W
    // somewhere else.
    ASSERT_TRUE(testing::waitUntil([&] { return first->isActiveWindow(); }));
    ASSERT_TRUE(type("ctrl+w"));
    EXPECT_TRUE(testing::waitUntil([&] { return !first->isVisible(); }));
    EXPECT_EQ(settingsWindow(), first) << "hidden, kept for the next time";

    // With a tray the program needs no notice on how to reach it.
    EXPECT_TRUE(TrayNotice::hostAvailable());
    // The absence of a notice means something once the grace period for finding a tray host is
    // over, so the test sits it out in full.
    testing::settle(TrayNotice::hostGrace);
    for (QWidget* window : QApplication::topLevelWidgets())
        EXPECT_FALSE(window->objectName() == "Vellumor.noTray" && window->isVisible());
}

TEST_F(SettingsDesktopTest, KeysSwitchTabsEscapeClosesAndTheWindowReturnsWhereItWasMoved) {
    launch(scratch("data-keys"));
    if (welcomeWindow()) welcomeWindow()->close();
    // The address is kept across closing and reopening, which works because closing hides the
    // window and does not delete it.
    SettingsView* window = &SettingsWindows::showSettings(model(), delegate->applications(), SettingsTab::general);
    ASSERT_TRUE(testing::waitUntil([&] { return window->isActiveWindow(); }));

    // Next and Prior are the X names of Page Down and Page Up. The last step goes back from the
    // first tab and must wrap round to About, the last one.
    const std::pair<const char*, SettingsTab> steps[] = {{"ctrl+Tab", SettingsTab::history},
                                                         {"ctrl+Next", SettingsTab::privacy},
                                                         {"ctrl+shift+Tab", SettingsTab::history},
                                                         {"ctrl+Prior", SettingsTab::general},
                                                         {"ctrl+Prior", SettingsTab::about}};
    for (const auto& [keys, tab] : steps) {
        // Names the keys in the failure message, since all steps share the same lines.
        SCOPED_TRACE(keys);
        ASSERT_TRUE(type(keys));
        EXPECT_TRUE(testing::waitUntil([&] { return window->tab() == tab; }, 3s));
    }

    // Moved by the user through the window manager, closed, opened again.
    const QString id = QString::number(window->winId());
    ASSERT_TRUE(xdotool({"windowmove", id, "213", "157"}));
    // Qt learns the new position from an event sent by the X server, so pos() lags behind the
    // move. QPoint() is (0, 0), which serves here as "not moved yet".
    ASSERT_TRUE(testing::waitUntil([&] { return window->pos() != QPoint(); }));
    // More than one move event may arrive while the window manager places the window, so the
    // position is read after things have calmed down.
    testing::settle(300ms);
    // The position Qt reports is remembered instead of 213, 157, because the frame of the window
    // manager can shift the result.
    const QPoint movedTo = window->pos();
    ASSERT_TRUE(type("Escape"));
    ASSERT_TRUE(testing::waitUntil([&] { return !window->isVisible(); }));
    SettingsWindows::showSettings(model(), delegate->applications(), SettingsTab::general);
    ASSERT_TRUE(testing::waitUntil([&] { return window->isActiveWindow(); }));
    testing::settle(300ms);
    EXPECT_EQ(window->pos(), movedTo);
}

TEST_F(SettingsDesktopTest, ChangingTheRetentionInTheWindowPrunesAtOnce) {
    const fs::path data = scratch("data-retention");
    {
        // Writes the history before the program starts on the same folder. The block ends the
        // builder's life before launch opens the store.
        sample::Builder history{Store(data)};
        const Date now = std::chrono::system_clock::now();
        // Ages of 2 hours, 8 days and 25 days. All are below a month, but under a limit of one day
        // the second is too old, and the third survives because it is pinned. That leaves the two
        // entries expected below.
        history.text("from this morning", now - 2h);
        history.text("from last week", now - 24h * 8);
        history.text("from last month, pinned", now - 24h * 25).isPinned = true;
        history.write();
    }
    launch(data);
    model().markWelcomeSeen();
    SettingsView& view = SettingsWindows::showSettings(model(), delegate->applications(), SettingsTab::history);
    ASSERT_TRUE(testing::waitUntil([&] { return view.isActiveWindow(); }));
    QComboBox& retention = view.history().retention();
    retention.setFocus();
    // The arrow keys act on the widget with the focus, so typing before the combo box has it would
    // change nothing.
    ASSERT_TRUE(testing::waitUntil([&] { return retention.hasFocus(); }));
    ASSERT_TRUE(type("Up Up"));  // from "1 month" to "1 day"
    ASSERT_TRUE(testing::waitUntil([&] { return model().settings().retention == Retention::day; }));
    EXPECT_EQ(model().items().size(), 2u);
    EXPECT_EQ(view.history().itemCount().text(), "2 items, stored only on this computer.");
    // A fresh Store reads the file from disk, which shows that the choice was saved without
    // closing the window or the program.
    EXPECT_EQ(Store(data).loadSettings().retention, Retention::day);
}

TEST_F(SettingsDesktopTest, TheRecorderTakesAFreeShortcutAndRefusesOneAnotherClientHolds) {
    launch(scratch("data-recorder"));
    welcomeWindow()->close();
    SettingsView& view = SettingsWindows::showSettings(model(), delegate->applications(), SettingsTab::general);
    ASSERT_TRUE(testing::waitUntil([&] { return view.isActiveWindow(); }));
    HotkeyRecorder& recorder = view.general().recorder();
    // Establishes that the shortcut works before the recorder touches it; otherwise the zero
    // expected during the recording would prove nothing.
    EXPECT_EQ(pressesOf("super+shift+v"), 1);

    // Recording: the shortcut reaches the recorder, not the panel; Escape changes nothing.
    ASSERT_TRUE(click(recorder.mainButton()));
    ASSERT_TRUE(testing::waitUntil([&] { return recorder.isRecording(); }));
    // A plain K is refused and the recording continues, so the next combination still belongs to
    // the same recording.
    type("k");
    ASSERT_TRUE(testing::waitUntil([&] { return recorder.message().has_value(); }));
    EXPECT_EQ(recorder.message(), "Use Super, Ctrl or Alt together with a key.");
    EXPECT_TRUE(recorder.isRecording());
    EXPECT_EQ(pressesOf("super+shift+v"), 0);
    EXPECT_FALSE(recorder.isRecording()) << "the current shortcut, typed again, is taken again";
    // Accepting the same shortcut must register it again, although the setting has not changed.
    EXPECT_EQ(pressesOf("super+shift+v"), 1);

    ASSERT_TRUE(click(recorder.mainButton()));
    ASSERT_TRUE(testing::waitUntil([&] { return recorder.isRecording(); }));
    type("Escape");
    ASSERT_TRUE(testing::waitUntil([&] { return !recorder.isRecording(); }));
    EXPECT_EQ(model().settings().hotkey, Hotkey::defaultHotkey());
    EXPECT_EQ(pressesOf("super+shift+v"), 1);

    // Another client holds Ctrl+Alt+J with Num Lock on (keycode 44; Control 4, Mod1 8,
    // Num Lock 16): typed without Num Lock the keys still reach the recorder, and the
    // shortcut, which needs every lock variant, cannot be had.
    testing::Helper other(VELLUMOR_KEY_GRABBER, {"44", "28"}, {}, false);
    // The helper is another process and prints this line when it holds the key. Recording before
    // that could find the combination still free.
    ASSERT_EQ(other.line("grabbed"), QByteArray("grabbed"));
    ASSERT_TRUE(click(recorder.mainButton()));
    ASSERT_TRUE(testing::waitUntil([&] { return recorder.isRecording(); }));
    type("ctrl+alt+j");
    ASSERT_TRUE(testing::waitUntil([&] { return !recorder.isRecording(); }));
    EXPECT_EQ(recorder.message(), "Another app already uses Ctrl+Alt+J. Choose a different shortcut.");
    EXPECT_TRUE(recorder.messageLabel().isVisible());
    EXPECT_EQ(model().settings().hotkey, Hotkey::defaultHotkey());
    EXPECT_EQ(pressesOf("super+shift+v"), 1) << "the old shortcut still opens the panel";

    // A free one is saved and works at once; the old one no longer does.
    ASSERT_TRUE(click(recorder.mainButton()));
    ASSERT_TRUE(testing::waitUntil([&] { return recorder.isRecording(); }));
    type("super+shift+k");
    ASSERT_TRUE(testing::waitUntil([&] { return !recorder.isRecording(); }));
    // 40 is the position code of the K key, the form in which the recorder stores its result.
    const Hotkey chosen{40, {Hotkey::Modifiers::shift | Hotkey::Modifiers::command}};
    EXPECT_EQ(model().settings().hotkey, chosen);
    // Read through a new Store on the same folder, so the value comes from the file and not from
    // the model's memory.
    EXPECT_EQ(Store(model().store().directory).loadSettings().hotkey, chosen);
    EXPECT_EQ(recorder.mainButton().text(), "Super+Shift+K");
    EXPECT_EQ(pressesOf("super+shift+k"), 1);
    EXPECT_EQ(pressesOf("super+shift+v"), 0);
}

// The real program: the welcome at the first start only.
class Program {
public:
    // Starts the program with the environment of the test, so that it uses the same display, and
    // changes just the data folder. Its error output is passed through to the test's own.
    explicit Program(const fs::path& dataFolder) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VELLUMOR_DATA_DIR", QString::fromStdString(dataFolder.string()));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(VELLUMOR_PROGRAM, {});
        process_.waitForStarted(5000);
    }
    // Asks the program to end with SIGTERM and kills it if it is still running after ten seconds.
    // The wait matters for the welcome test: the second program must not start on the folder while
    // the first still uses it.
    ~Program() {
        if (process_.state() == QProcess::NotRunning) return;
        ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
        if (!process_.waitForFinished(10000)) process_.kill();
    }

private:
    QProcess process_;
};

bool windowNamed(const QString& title) {
    // The name is a regular expression, so ^ and $ are needed to keep longer titles from matching,
    // and characters special to it may not be used unescaped in title. No output means no such
    // window.
    return !testing::run("xdotool", {"search", "--name", "^" + title + "$"}).output.trimmed().isEmpty();
}

TEST(WelcomeTest, TheFirstStartShowsTheWelcomeAndTheSecondDoesNot) {
    const fs::path data = scratch("data-welcome");
    {
        // The block ends the first program as soon as its welcome is on the screen. Nobody closes
        // that window, so having been shown is enough for it to stay away next time.
        Program first(data);
        ASSERT_TRUE(testing::waitUntil([] { return windowNamed("Welcome to Vellumor"); }, 20s));
    }
    // Waits until the first program's window is gone from the display, as the check at the end
    // could otherwise find it and take it for the second program's.
    ASSERT_TRUE(testing::waitUntil([] { return !windowNamed("Welcome to Vellumor"); }));
    Program second(data);
    // A welcome would be mapped before the tray icon, which needs the event loop.
    ASSERT_TRUE(testing::waitUntil(trayIconShown, 20s));
    // Gives a late welcome some more time to appear before its absence is checked.
    testing::settle();
    EXPECT_FALSE(windowNamed("Welcome to Vellumor"));
}

}  // namespace
}  // namespace vellumor
