// The panel on a real X server with a window manager: the global shortcut opens it over
// another application's window, which keeps the input focus; keys typed go to the panel;
// the chosen entry is pasted into that window.
#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPlainTextEdit>
#include <filesystem>
#include <fstream>
#include <thread>
#include <xcb/xcb.h>

#include "../DesktopSupport.h"
#include "../TestSupport.h"
#include "SampleHistory.h"
#include "app/model/ClipboardMonitor.h"
#include "app/model/HotkeyCenter.h"
#include "app/model/PasteQueue.h"
#include "app/panel/PanelController.h"
#include "app/panel/PanelView.h"
#include "app/panel/Toast.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/headless/HeadlessKeySender.h"
#include "app/platform/x11/X11Applications.h"
#include "app/platform/x11/X11KeySender.h"
#include "app/platform/x11/X11Pasteboard.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;
namespace T = platform::PasteboardTypes;

bool xdotool(const QStringList& arguments) { return testing::run("xdotool", arguments).exitCode == 0; }

// The process whose window has the X input focus.
qint64 focusedProcess() {
    const auto result = testing::run("xdotool", {"getwindowfocus", "getwindowpid"});
    return result.exitCode == 0 ? result.output.trimmed().toLongLong() : -1;
}

struct Desktop {
    sample::Fixture fixture;
    platform::X11Pasteboard pasteboard;
    platform::X11Applications applications;
    std::unique_ptr<platform::KeySender> keys;
    std::unique_ptr<ClipboardMonitor> monitor;
    std::unique_ptr<PanelController> panel;
    std::unique_ptr<PasteQueue> queue;
    std::vector<QString> notices;

    // `keystrokes` false: a session where synthetic input is not allowed. `more` adds
    // entries to the three texts.
    explicit Desktop(bool keystrokes, const std::function<void(sample::Builder&, Date)>& more = {}) {
        if (keystrokes) keys = std::make_unique<platform::X11KeySender>();
        else keys = std::make_unique<platform::HeadlessKeySender>();
        fixture.trusted = keys->isTrusted();
        sample::Builder history(fixture.store);
        const Date now = fixture.time;
        history.text("third entry", now - 3min);
        history.text("second entry", now - 2min);
        history.withHTML(history.text("first entry", now - 1min, "Browser"), "<b>first</b> entry");
        if (more) more(history, now);
        history.write();
        fixture.load();
        monitor = std::make_unique<ClipboardMonitor>(*fixture.model, pasteboard, applications);
        panel = std::make_unique<PanelController>(*fixture.model, *monitor, pasteboard, applications, *keys);
        HotkeyCenter::shared().onPress = [this] { panel->toggle(); };
        EXPECT_TRUE(HotkeyCenter::shared().registerHotkey(Hotkey::defaultHotkey()));
        queue = std::make_unique<PasteQueue>(model(), PasteQueue::Desktop{pasteboard, applications, *keys, *monitor});
        queue->shortcutHeld = [] { return HotkeyCenter::pasteNext().shortcut().isHeld(); };
        queue->onNotice = [this](const std::string& text) {
            notices.push_back(QString::fromStdString(text));
            Toast::show(notices.back());
        };
        panel->setPasteQueue(queue.get());
        HotkeyCenter::pasteNext().onPress = [this] { queue->pasteNext(); };
        EXPECT_TRUE(HotkeyCenter::pasteNext().registerHotkey(Hotkey::defaultPasteNextHotkey()));
        monitor->start();
    }
    ~Desktop() {
        HotkeyCenter::shared().unregister();
        HotkeyCenter::shared().onPress = nullptr;
        HotkeyCenter::pasteNext().unregister();
        HotkeyCenter::pasteNext().onPress = nullptr;
        monitor->stop();
    }
    bool pasteNext() { return xdotool({"key", "super+shift+n"}); }
    bool noticed(const std::string& text) {
        return testing::waitUntil([&] { return !notices.empty() && notices.back() == QString::fromStdString(text); });
    }
    AppModel& model() { return *fixture.model; }

    bool openWithShortcut() {
        return xdotool({"key", "super+shift+v"}) &&
               testing::waitUntil([&] { return panel->isShown(); });
    }
};

// The target window, in front with the focus; with `fields`, that many text fields.
struct Target {
    explicit Target(int fields = 0) : process(VELLUMOR_PASTE_TARGET, fields ? QStringList{"--fields", QString::number(fields)} : QStringList{}) {}
    testing::Helper process;
    bool ready() {
        if (!process.line("ready")) return false;
        return testing::waitUntil([&] { return focusedProcess() == process.pid(); });
    }
};

TEST(PanelDesktop, ShortcutTypingAndPastingIntoTheApplicationInFront) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);
    ASSERT_TRUE(desktop.keys->isTrusted()) << "Xvfb has XTest";

    // The shortcut opens the panel over the target, which keeps the input focus.
    ASSERT_TRUE(desktop.openWithShortcut());
    EXPECT_TRUE(desktop.panel->window()->geometry().contains(QCursor::pos() + QPoint(10, 10)) ||
                desktop.model().settings().panelPosition == PanelPosition::center);
    testing::settle(200ms);
    EXPECT_EQ(focusedProcess(), target.process.pid());
    ASSERT_TRUE(desktop.panel->previousApp());
    EXPECT_EQ(desktop.panel->previousApp()->processID, target.process.pid());

    // Typing filters; Return pastes the best match.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "second"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().query() == "second"; }));
    EXPECT_EQ(desktop.model().selectedItem()->text, "second entry");
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(target.process.line("text:second entry"));
    EXPECT_FALSE(desktop.panel->isShown());
    // The paste is not recorded as a new copy: the entry only moved to the front.
    desktop.monitor->check();
    EXPECT_EQ(desktop.model().items().size(), 3u);
    EXPECT_EQ(desktop.model().items().front().text, "second entry");

    // Ctrl+2 pastes the second row (the first entry, now below "second entry"), with its HTML.
    ASSERT_TRUE(desktop.openWithShortcut());
    EXPECT_EQ(desktop.model().query(), "");
    ASSERT_TRUE(xdotool({"key", "ctrl+2"}));
    EXPECT_TRUE(target.process.line("text:second entryfirst entry"));
    auto types = desktop.pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), T::html), types.end());

    // Alt+Return pastes plain text: no HTML on the clipboard.
    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_EQ(desktop.model().selectedItem()->text, "first entry");
    ASSERT_TRUE(xdotool({"key", "alt+Return"}));
    EXPECT_TRUE(target.process.line("text:second entryfirst entryfirst entry"));
    types = desktop.pasteboard.types();
    EXPECT_EQ(std::find(types.begin(), types.end(), T::html), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), T::string), types.end());
    desktop.monitor->check();
    EXPECT_EQ(desktop.model().items().size(), 3u);
}

TEST(PanelDesktop, CtrlShiftCCopiesTheWordsReadInTheShownPictureAndKeepsThePanelOpen) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true, [](sample::Builder& history, Date now) {
        history.picture(sample::saveDialog(260, 160), now - 30s, "Calc", "Save changes?");
    });
    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_EQ(desktop.model().selectedItem()->kind, ClipKind::image);
    testing::settle(200ms);
    // Without the button's shortcut the panel would copy the picture itself and hide.
    ASSERT_TRUE(xdotool({"key", "ctrl+shift+c"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().items().front().text == "Save changes?"; }));
    EXPECT_EQ(desktop.model().items().front().kind, ClipKind::text);
    EXPECT_EQ(desktop.fixture.clipboardWrites.size(), 1u);
    EXPECT_TRUE(desktop.panel->isShown());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
}

TEST(PanelDesktop, EscapeAndAClickOutsideHideIt) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);

    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "zz"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().query() == "zz"; }));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().query().empty(); }));
    EXPECT_TRUE(desktop.panel->isShown());
    EXPECT_EQ(desktop.panel->view()->searchField()->text(), "");
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(testing::waitUntil([&] { return !desktop.panel->isShown(); }));

    // The shortcut again while it is shown hides it.
    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_TRUE(xdotool({"key", "super+shift+v"}));
    EXPECT_TRUE(testing::waitUntil([&] { return !desktop.panel->isShown(); }));

    ASSERT_TRUE(desktop.openWithShortcut());
    const QRect frame = desktop.panel->window()->frameGeometry();
    const QPoint outside = frame.left() > 40 ? QPoint(frame.left() - 20, frame.center().y())
                                             : QPoint(frame.right() + 20, frame.center().y());
    ASSERT_TRUE(xdotool({"mousemove", QString::number(outside.x()), QString::number(outside.y()), "click", "1"}));
    EXPECT_TRUE(testing::waitUntil([&] { return !desktop.panel->isShown(); }));
    EXPECT_EQ(desktop.model().items().size(), 3u) << "nothing was chosen";
}

TEST(PanelDesktop, WithoutSyntheticInputTheEntryIsOnlyCopied) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(false);

    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_TRUE(xdotool({"key", "Return"}));
    ASSERT_TRUE(testing::waitUntil([&] { return !desktop.panel->isShown(); }));
    EXPECT_TRUE(testing::waitUntil([&] { return desktop.pasteboard.string(T::string) == "first entry"; }));
    EXPECT_TRUE(Toast::instance().isShowing());
    EXPECT_EQ(Toast::instance().text(), QString::fromUtf8(desktop.model().strings()[S::copiedToast].data()));
    EXPECT_EQ(focusedProcess(), target.process.pid()) << "the toast takes no focus";
    // Nothing arrives in the target; Ctrl+V by hand pastes it.
    EXPECT_FALSE(target.process.line("text:", 500ms));
    ASSERT_TRUE(xdotool({"key", "ctrl+v"}));
    EXPECT_TRUE(target.process.line("text:first entry"));
}

// Three entries, marked with Ctrl+Space and Shift+Down, go into the three fields of a form
// in the order they were copied: Return pastes the oldest, each press of Paste next
// (wherever the keyboard is) the next one, and a press past the end says so.
TEST(PanelDesktop, MarkedEntriesArePastedInCopyOrderOnePerPressOfPasteNext) {
    Target target(3);
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);
    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_EQ(desktop.model().selectedItem()->text, "first entry");
    ASSERT_TRUE(xdotool({"key", "ctrl+space", "shift+Down", "shift+Down"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().marks().count() == 3; }));
    EXPECT_TRUE(desktop.panel->view()->preview()->marksLine()->isVisibleTo(desktop.panel->view()));
    EXPECT_TRUE(desktop.panel->view()->preview()->marksLine()->text().startsWith("3 marked"));

    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(target.process.line("field1:third entry"));
    EXPECT_FALSE(desktop.panel->isShown());
    EXPECT_TRUE(desktop.model().marks().isEmpty());
    EXPECT_EQ(Toast::instance().text(), "1 of 3");

    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(desktop.pasteNext());
    EXPECT_TRUE(target.process.line("field2:second entry"));
    EXPECT_TRUE(desktop.noticed("2 of 3"));
    ASSERT_TRUE(xdotool({"key", "Tab"}));
    ASSERT_TRUE(desktop.pasteNext());
    EXPECT_TRUE(target.process.line("field3:first entry"));
    EXPECT_TRUE(desktop.noticed("3 of 3"));

    ASSERT_TRUE(desktop.pasteNext());
    EXPECT_TRUE(desktop.noticed("Queue finished"));
    EXPECT_FALSE(target.process.line("field3:first entryfirst", 600ms)) << "nothing more is pasted";
    // Pasting from the queue is not a copy: the history is as it was.
    desktop.monitor->check();
    EXPECT_EQ(desktop.model().items().size(), 3u);
}

// Collect mode queues fresh copies made in other applications; presses of Paste next that
// come faster than pastes complete paste each once, in order; a copy deleted meanwhile is
// passed over; an excluded application in front still gets the paste.
TEST(PanelDesktop, CollectedCopiesArePastedOnceEachInOrderHoweverFastThePresses) {
    testing::installProbeEntry();
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);
    desktop.queue->setCollecting(true);
    for (const char* text : {"alpha", "beta", "gamma", "delta"}) {
        testing::Helper owner(VELLUMOR_CLIPBOARD_OWNER, {"text/plain", text});
        ASSERT_TRUE(owner.line("ready"));
        ASSERT_TRUE(testing::waitUntil([&] {
            desktop.monitor->check();
            return desktop.model().items().front().text == text;
        })) << text;
    }
    ASSERT_EQ(desktop.queue->entries().size(), 4u);
    desktop.model().deleteItem(desktop.model().items()[1].id);  // "gamma"

    const std::optional<platform::RunningApplication> front = desktop.applications.frontmost();
    ASSERT_TRUE(front && front->bundleID);
    EXPECT_FALSE(desktop.model().addExcludedApp({*front->bundleID, "Probe"}));

    ASSERT_TRUE(xdotool({"key", "--delay", "10", "super+shift+n", "super+shift+n", "super+shift+n", "super+shift+n"}));
    EXPECT_TRUE(target.process.line("text:alphabetadelta"));
    EXPECT_TRUE(desktop.noticed("Queue finished"));
    EXPECT_FALSE(target.process.line("text:alphabetadeltadelta", 600ms));
    EXPECT_FALSE(target.process.line("text:alphabetadeltagamma", 10ms));

    // Clear History empties the queue.
    desktop.model().clearHistory(false);
    EXPECT_TRUE(desktop.queue->entries().empty());
}

// Merge makes one new entry of the marked texts, in copy order, one per line.
TEST(PanelDesktop, MergeMakesOneEntryOfTheMarkedTextsInCopyOrder) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);
    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_TRUE(xdotool({"key", "ctrl+space", "shift+Down", "shift+Down"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().marks().count() == 3; }));
    ASSERT_TRUE(xdotool({"key", "ctrl+m"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().items().size() == 4; }));
    EXPECT_EQ(desktop.model().items().front().text, "third entry\nsecond entry\nfirst entry");
    EXPECT_EQ(desktop.model().selectedItem()->text, "third entry\nsecond entry\nfirst entry");
    EXPECT_TRUE(desktop.model().marks().isEmpty());
    EXPECT_TRUE(desktop.panel->isShown());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
}

// The files under the folder whose bytes hold the text.
std::vector<std::string> filesHolding(const std::filesystem::path& folder, std::string_view text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        if (bytes.find(text) != std::string::npos) found.push_back(entry.path().filename().string());
    }
    return found;
}

// F2 edits the highlighted text in the preview; Ctrl+Return saves it in place: the search
// finds the new wording, and after the next save the old is in no file of the data folder.
TEST(PanelDesktop, F2EditsAnEntryAndTheOldWordingLeavesEveryFile) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);
    const std::filesystem::path data = desktop.fixture.store.directory;
    ASSERT_FALSE(filesHolding(data, "second entry").empty());
    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_TRUE(xdotool({"key", "Down"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().selectedItem()->text == "second entry"; }));
    const UUID id = desktop.model().selectedItem()->id;
    ASSERT_TRUE(xdotool({"key", "F2"}));
    PreviewPane& preview = *desktop.panel->view()->preview();
    ASSERT_TRUE(testing::waitUntil([&] { return preview.isEditing(); }));
    ASSERT_TRUE(xdotool({"key", "ctrl+a"}));
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "revised wording"}));
    ASSERT_TRUE(testing::waitUntil([&] { return preview.editor()->toPlainText() == "revised wording"; }));
    // Return alone is a line break in the editor, not a paste.
    ASSERT_TRUE(xdotool({"key", "Return", "BackSpace", "ctrl+Return"}));
    ASSERT_TRUE(testing::waitUntil([&] { return !preview.isEditing(); }));
    EXPECT_TRUE(desktop.panel->isShown());
    EXPECT_EQ(desktop.model().items()[1].id, id) << "it keeps its place";
    EXPECT_EQ(desktop.model().items()[1].text, "revised wording");
    EXPECT_FALSE(target.process.line("text:", 200ms)) << "nothing was pasted";

    ASSERT_TRUE(xdotool({"type", "--delay", "20", "revised"}));
    ASSERT_TRUE(testing::waitUntil([&] { return desktop.model().query() == "revised"; }));
    ASSERT_EQ(desktop.model().resultCount(), 1u);
    EXPECT_EQ(desktop.model().result(0).id, id);
    desktop.model().setQuery("second entry");
    EXPECT_EQ(desktop.model().resultCount(), 0u);

    desktop.model().saveNow();
    desktop.model().waitForSaves();
    EXPECT_EQ(filesHolding(data, "second entry"), std::vector<std::string>{});
    EXPECT_FALSE(filesHolding(data, "revised wording").empty());
    ASSERT_TRUE(xdotool({"key", "Escape", "Escape"}));
}

// Editing an entry that has a formatted form says the formatting goes; Escape leaves the
// entry as it was.
TEST(PanelDesktop, EscapeLeavesAnEditedEntryAsItWas) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);
    ASSERT_TRUE(desktop.openWithShortcut());
    ASSERT_EQ(desktop.model().selectedItem()->text, "first entry");
    ASSERT_TRUE(xdotool({"key", "F2"}));
    PreviewPane& preview = *desktop.panel->view()->preview();
    ASSERT_TRUE(testing::waitUntil([&] { return preview.isEditing(); }));
    EXPECT_TRUE(preview.editNote()->text().contains("formatting")) << preview.editNote()->text().toStdString();
    ASSERT_TRUE(xdotool({"type", "--delay", "20", " more"}));
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    ASSERT_TRUE(testing::waitUntil([&] { return !preview.isEditing(); }));
    EXPECT_TRUE(desktop.panel->isShown());
    EXPECT_EQ(desktop.model().items().front().text, "first entry");
    EXPECT_FALSE(desktop.model().items().front().richTypes.empty());
    ASSERT_TRUE(xdotool({"key", "Escape"}));
    EXPECT_TRUE(testing::waitUntil([&] { return !desktop.panel->isShown(); }));
}

// Counts the X focus-out events the program receives.
struct FocusOutCounter final : QAbstractNativeEventFilter {
    int seen = 0;
    bool nativeEventFilter(const QByteArray&, void* message, qintptr*) override {
        if ((static_cast<const xcb_generic_event_t*>(message)->response_type & ~0x80) == XCB_FOCUS_OUT) ++seen;
        return false;
    }
};

// Hidden, the panel's pop-up gives its keyboard grab back and X says it lost the focus; Qt
// waits a moment before it calls the program inactive and closes its pop-ups. The panel
// opened again within that moment stays open, whether the program asks at once or only
// after being busy past that moment, as a stream of copies keeps it.
TEST(PanelDesktop, OpenedAgainRightAfterHidingItStaysOpen) {
    Target target;
    ASSERT_TRUE(target.ready());
    Desktop desktop(true);
    FocusOutCounter focusOuts;
    qApp->installNativeEventFilter(&focusOuts);
    for (const auto busy : {0ms, 150ms}) {
        SCOPED_TRACE(busy.count());
        ASSERT_TRUE(desktop.openWithShortcut());
        ASSERT_TRUE(testing::waitUntil([] { return QGuiApplication::applicationState() == Qt::ApplicationActive; }));
        focusOuts.seen = 0;
        desktop.panel->hide();
        ASSERT_TRUE(testing::waitUntil([&] { return focusOuts.seen > 0; }));
        std::this_thread::sleep_for(busy);
        desktop.panel->show();
        EXPECT_TRUE(testing::waitUntil([&] { return desktop.panel->isShown(); }));
        testing::settle(600ms);
        EXPECT_TRUE(desktop.panel->isShown());
        EXPECT_EQ(focusedProcess(), target.process.pid()) << "the application in front keeps the focus";
        ASSERT_TRUE(xdotool({"key", "Escape"}));
        ASSERT_TRUE(testing::waitUntil([&] { return !desktop.panel->isShown(); }));
        // Settled: the next round starts as a fresh press of the shortcut would.
        ASSERT_TRUE(testing::waitUntil([] { return QGuiApplication::applicationState() != Qt::ApplicationActive; }));
    }
    qApp->removeNativeEventFilter(&focusOuts);
}

}  // namespace
}  // namespace vellumor

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
