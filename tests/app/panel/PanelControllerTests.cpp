/*
 * Drives the clipboard panel through a harness and checks the model, the clipboard, the typed
 * pastes and the activated applications after each step. The panel tests build a Desk, which
 * writes five known entries to the store, then start the harness, show the panel and press keys or
 * use its widgets. Whatever the panel must find when it opens, such as the application in front or
 * the keystroke permission, is set before it is shown. A paste is typed some time after the key
 * press returns, so tests wait for it, or let time pass to show that none comes. The toast is one
 * object shared by the whole process, so a test that reads it may have to hide it first.
 */
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <array>
#include <cstring>
#include <functional>
#include <set>

#include "../TestSupport.h"
#include "PanelHarness.h"
#include "app/panel/HistoryList.h"
#include "app/panel/Toast.h"
#include "app/shared/ThumbnailCache.h"
#include "app/platform/PasteboardTypes.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;
using testing::PanelHarness;

// Five entries, newest first: a text, a link, a picture, two files, a pinned text.
struct Desk {
    Desk() {
        sample::Builder history(h.fixture.store);
        // Ages count back from the fixture's own time, one minute apart, so the rows have a fixed
        // order: the text is row 0, the link 1, the picture 2, the files 3 and the pinned text 4.
        const Date now = h.fixture.time;
        history.text("alpha note", now - 1min, "Editor");
        // The blanks and the line break around the address are deliberate: a paste must give them
        // back unchanged, while opening the link must drop them.
        history.link("  https://example.org/page\n", now - 2min, "Browser");
        history.image(640, 480, now - 3min);
        history.files({"/srv/share/a.txt", "/srv/share/b.txt"}, now - 4min);
        history.text("pinned beta", now - 5min).isPinned = true;
        history.write();
    }
    void start() {
        h.start();
        h.panel->show();
    }
    // Without a highlight this gives 99, which is no row of the five entries, so a comparison with
    // an expected row fails instead of matching row 0 by accident.
    std::size_t selected() { return h.model().selectedIndex().value_or(99); }

    PanelHarness h;
};

// One key press in the table: `before` prepares the model, the key is pressed once, and `check`
// looks at the outcome.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::function<void(AppModel&)> before;  // where the panel stands first
    // What press() must return: true when the panel takes the key, false when it leaves it to the
    // widget with the focus, such as the search field.
    bool consumed;
    // Gets the desk for selected() and its harness for the rest, so a short check can name just
    // the one it needs.
    std::function<void(Desk&, PanelHarness&)> check;
};

TEST(PanelKeys, EachKeyDoesWhatTheTableSays) {
    // The row is captured by value because the returned function runs later, in the loop. It
    // selects by the entry's id, looked up only then.
    const auto at = [](std::size_t row) {
        return [row](AppModel& model) { model.select(model.result(row).id); };
    };
    // Leaves the panel as it opened: first row highlighted, empty search, no filter, no marks.
    const auto nothing = [](AppModel&) {};
    // For keys that must have no effect: all five entries are still there and nothing was put on
    // the clipboard, whose text is then absent rather than empty.
    const auto unchanged = [](Desk&, PanelHarness& h) {
        EXPECT_EQ(h.model().items().size(), 5u);
        EXPECT_FALSE(h.clipboardText());
    };
    // The rows have indexes 0 to 4, so a page step of 8 from row 1 would reach 9 and stops at 4,
    // and from row 3 it would reach -5 and stops at 0. Keys with no effect come in two kinds:
    // Ctrl+O on a text is still taken by the panel, while Ctrl+Q is passed on.
    const std::vector<KeyCase> cases{
        {"Down moves one row", Qt::Key_Down, Qt::NoModifier, at(1), true,
         [](auto& t, auto&) { EXPECT_EQ(t.selected(), 2u); }},
        {"Up moves one row", Qt::Key_Up, Qt::NoModifier, at(1), true, [](auto& t, auto&) { EXPECT_EQ(t.selected(), 0u); }},
        {"Ctrl+Down goes to the last row", Qt::Key_Down, Qt::ControlModifier, at(1), true,
         [](auto& t, auto&) { EXPECT_EQ(t.selected(), 4u); }},
        {"Super+Up goes to the first row", Qt::Key_Up, Qt::MetaModifier, at(3), true,
         [](auto& t, auto&) { EXPECT_EQ(t.selected(), 0u); }},
        {"Page Down moves 8, clamped", Qt::Key_PageDown, Qt::NoModifier, at(1), true,
         [](auto& t, auto&) { EXPECT_EQ(t.selected(), 4u); }},
        {"Page Up moves 8, clamped", Qt::Key_PageUp, Qt::NoModifier, at(3), true,
         [](auto& t, auto&) { EXPECT_EQ(t.selected(), 0u); }},
        {"Tab chooses the next filter", Qt::Key_Tab, Qt::NoModifier, nothing, true,
         [](auto&, auto& h) { EXPECT_EQ(h.model().filter(), ClipFilter::pinned); }},
        {"Shift+Tab wraps back to files", Qt::Key_Backtab, Qt::ShiftModifier, nothing, true,
         [](auto&, auto& h) { EXPECT_EQ(h.model().filter(), ClipFilter::files); }},
        {"Backspace edits the search", Qt::Key_Backspace, Qt::NoModifier, at(1), false, unchanged},
        {"Ctrl+Backspace deletes and highlights the neighbour", Qt::Key_Backspace, Qt::ControlModifier, at(1), true,
         [](auto& t, auto& h) {
             // Row 1, the link, is gone and the picture moves up from row 2 to row 1. The
             // highlight keeps its index and so lands on the picture.
             EXPECT_EQ(h.model().items().size(), 4u);
             EXPECT_EQ(t.selected(), 1u);
             EXPECT_EQ(h.model().selectedItem()->kind, ClipKind::image);
         }},
        {"Escape clears the search and stays", Qt::Key_Escape, Qt::NoModifier,
         [](AppModel& model) { model.setQuery("note"); }, true,
         [](auto&, auto& h) {
             // Escape undoes one thing per press: with a search or marks present it clears those,
             // and only a press with neither hides the panel.
             EXPECT_EQ(h.model().query(), "");
             EXPECT_TRUE(h.panel->isShown());
         }},
        {"Escape with an empty search hides", Qt::Key_Escape, Qt::NoModifier, nothing, true,
         [](auto&, auto& h) { EXPECT_FALSE(h.panel->isShown()); }},
        {"Ctrl+3 with two rows does nothing", Qt::Key_3, Qt::ControlModifier,
         [](AppModel& model) { model.setFilter(ClipFilter::text); }, true,
         [](auto&, auto& h) {
             // The text filter leaves two rows, "alpha note" and "pinned beta", so there is no
             // third row to paste. The key is still taken, and the panel stays open.
             EXPECT_FALSE(h.clipboardText());
             EXPECT_TRUE(h.panel->isShown());
         }},
        {"Ctrl+P pins the highlighted entry", Qt::Key_P, Qt::ControlModifier, at(0), true,
         [](auto&, auto& h) { EXPECT_TRUE(h.model().result(0).isPinned); }},
        {"Ctrl+O opens the link, trimmed", Qt::Key_O, Qt::ControlModifier, at(1), true,
         [](auto&, auto& h) {
             EXPECT_EQ(h.applications.openedURLs, std::vector<std::string>{"https://example.org/page"});
         }},
        {"Ctrl+O shows the files", Qt::Key_O, Qt::ControlModifier, at(3), true,
         [](auto&, auto& h) {
             // Stops here unless exactly one request was made, since the next line reads element
             // 0. Both files must arrive in that single request.
             ASSERT_EQ(h.applications.revealed.size(), 1u);
             EXPECT_EQ(h.applications.revealed[0], (std::vector<std::string>{"/srv/share/a.txt", "/srv/share/b.txt"}));
         }},
        {"Ctrl+O on a text does nothing", Qt::Key_O, Qt::ControlModifier, at(0), true,
         [](auto&, auto& h) { EXPECT_TRUE(h.applications.openedURLs.empty()); }},
        {"Ctrl+C copies without pasting", Qt::Key_C, Qt::ControlModifier, at(0), true,
         [](auto&, auto& h) {
             EXPECT_EQ(h.clipboardText(), "alpha note");
             EXPECT_FALSE(h.panel->isShown());
             EXPECT_TRUE(Toast::instance().isShowing());
             // A paste is typed with a delay, so a count of 0 read at once would prove nothing.
             // The pause gives a wrong keystroke time to appear.
             testing::settle(150ms);
             EXPECT_EQ(h.keys.pastes, 0);
         }},
        {"Ctrl+comma hides and opens the settings", Qt::Key_Comma, Qt::ControlModifier, nothing, true,
         [](auto&, auto& h) {
             EXPECT_FALSE(h.panel->isShown());
             EXPECT_EQ(h.settingsOpened, 1);
         }},
        {"Ctrl+W hides", Qt::Key_W, Qt::ControlModifier, nothing, true,
         [](auto&, auto& h) { EXPECT_FALSE(h.panel->isShown()); }},
        {"the global shortcut again hides", Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, nothing, true,
         [](auto&, auto& h) { EXPECT_FALSE(h.panel->isShown()); }},
        {"Ctrl+Shift+V is not the shortcut", Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier, nothing, false,
         unchanged},
        {"a letter goes to the search", Qt::Key_A, Qt::NoModifier, nothing, false, unchanged},
        {"Left goes to the search", Qt::Key_Left, Qt::NoModifier, nothing, false, unchanged},
        {"Space goes to the search", Qt::Key_Space, Qt::NoModifier, nothing, false, unchanged},
        {"Ctrl+Q is not the panel's", Qt::Key_Q, Qt::ControlModifier, nothing, false, unchanged},
        {"Ctrl+Space marks the highlighted entry", Qt::Key_Space, Qt::ControlModifier, at(1), true,
         [](auto& t, auto& h) {
             EXPECT_EQ(h.model().marks().count(), 1u);
             EXPECT_TRUE(h.model().marks().isMarked(h.model().result(1).id));
             // Marking alone does not move the highlight, unlike Shift+Down below.
             EXPECT_EQ(t.selected(), 1u);
         }},
        {"Ctrl+Space on a marked entry unmarks it", Qt::Key_Space, Qt::ControlModifier,
         [](AppModel& model) { model.marks().mark(model.result(0)); }, true,
         [](auto&, auto& h) { EXPECT_TRUE(h.model().marks().isEmpty()); }},
        {"Shift+Down marks this row and the next and moves there", Qt::Key_Down, Qt::ShiftModifier, at(1), true,
         [](auto& t, auto& h) {
             // Starting on row 1, both row 1 and row 2 are marked, and the highlight ends on row
             // 2.
             EXPECT_EQ(h.model().marks().count(), 2u);
             EXPECT_TRUE(h.model().marks().isMarked(h.model().result(2).id));
             EXPECT_EQ(t.selected(), 2u);
         }},
        {"Shift+Up on the first row marks only it", Qt::Key_Up, Qt::ShiftModifier, at(0), true,
         [](auto& t, auto& h) {
             // There is no row above to mark or move to, so one mark is left and the highlight
             // stays on row 0.
             EXPECT_EQ(h.model().marks().count(), 1u);
             EXPECT_EQ(t.selected(), 0u);
         }},
        {"Escape with marks unmarks and stays", Qt::Key_Escape, Qt::NoModifier,
         [](AppModel& model) { model.marks().mark(model.result(0)); }, true,
         [](auto&, auto& h) {
             EXPECT_TRUE(h.model().marks().isEmpty());
             EXPECT_TRUE(h.panel->isShown());
         }},
        {"Ctrl+M merges the marked texts, oldest first, and highlights the new entry", Qt::Key_M, Qt::ControlModifier,
         [](AppModel& model) {
             // The newer entry is marked first on purpose: the merged text must follow the age of
             // the entries, not the order of marking.
             model.marks().mark(model.result(0));
             model.marks().mark(model.result(1));
         },
         true,
         [](auto& t, auto& h) {
             ASSERT_EQ(h.model().items().size(), 6u);
             // Of the two line breaks in the middle, the first belongs to the link's own text and
             // the second is the separator put between merged entries.
             EXPECT_EQ(h.model().items().front().text, "  https://example.org/page\n\nalpha note");
             // The result is a text even though one of its sources was a link.
             EXPECT_EQ(h.model().items().front().kind, ClipKind::text);
             // The new entry becomes the sixth and goes to the front, so row 0 is the one
             // highlighted.
             EXPECT_EQ(t.selected(), 0u);
             EXPECT_TRUE(h.model().marks().isEmpty());
             EXPECT_TRUE(h.model().hasPendingSave());
         }},
        {"Ctrl+M with a picture marked merges nothing and says why", Qt::Key_M, Qt::ControlModifier,
         [](AppModel& model) {
             model.marks().mark(model.result(0));
             model.marks().mark(model.result(2));
         },
         true,
         [](auto&, auto& h) {
             EXPECT_EQ(h.model().items().size(), 5u);
             EXPECT_EQ(Toast::instance().text().toStdString(), h.model().strings()[S::mergeNotPossible]);
             // The marks survive a refused merge, so the user can unmark the picture and try
             // again.
             EXPECT_EQ(h.model().marks().count(), 2u);
         }},
        {"Ctrl+M without marks does nothing", Qt::Key_M, Qt::ControlModifier, nothing, true, unchanged},
        {"Ctrl with a keypad digit is not a quick paste", Qt::Key_2, Qt::ControlModifier | Qt::KeypadModifier, nothing,
         false, unchanged},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new desk for each case, so deletions, pins and marks made by one row of the table
        // cannot reach the next.
        Desk test;
        test.start();
        c.before(test.h.model());
        EXPECT_EQ(test.h.press(c.key, c.modifiers), c.consumed);
        c.check(test, test.h);
        // The toast outlives the desk. Left showing, it would let a later case that expects a
        // toast pass without one being raised.
        test.h.panel->hide();
        Toast::instance().hide();
    }
}

// An edit over the copy limit is refused where it is made: the editor stays with the reason,
// the entry keeps its text. Pictures and files cannot be edited.
TEST(PanelEdit, AnEditOverTheCopyLimitIsRefusedAndPicturesAreNotEdited) {
    Desk d;
    d.start();
    // The pane belongs to the panel's window, so this reference holds only while that window
    // exists. The panel stays shown for the whole test.
    PreviewPane& pane = *d.h.view().preview();
    d.h.model().select(d.h.model().result(2).id);
    ASSERT_EQ(d.h.model().selectedItem()->kind, ClipKind::image);
    EXPECT_FALSE(pane.beginEdit());
    EXPECT_FALSE(pane.isEditing());

    d.h.model().select(d.h.model().result(0).id);
    ASSERT_TRUE(pane.beginEdit());
    // In lines, as a long text mostly is (one line of megabytes takes the editor long to lay out).
    std::string huge;
    while (static_cast<std::int64_t>(huge.size()) <= Limits::maxTextBytes) huge += std::string(79, 'x') + "\n";
    // The loop adds 80 bytes at a time and stops at the first size above the limit, so the text is
    // too long by at most 80 bytes.
    pane.editor()->setPlainText(QString::fromStdString(huge));
    EXPECT_FALSE(pane.saveEdit());
    // A refused save must not close the editor, or the user's words would be lost along with the
    // refusal.
    EXPECT_TRUE(pane.isEditing());
    EXPECT_TRUE(pane.editNote()->text().startsWith("Too long to keep")) << pane.editNote()->text().toStdString();
    EXPECT_EQ(d.h.model().result(0).text, "alpha note");

    // Escape goes back to the preview; F2, new words and Ctrl+Return keep them in place.
    EXPECT_TRUE(d.h.press(Qt::Key_Escape));
    // Waits instead of checking at once, because the editor may close only after press() has
    // returned.
    ASSERT_TRUE(testing::waitUntil([&] { return !pane.isEditing(); }));
    // While editing, Escape ends the edit only and does not also hide the panel.
    EXPECT_TRUE(d.h.panel->isShown());
    EXPECT_TRUE(d.h.press(Qt::Key_F2));
    ASSERT_TRUE(testing::waitUntil([&] { return pane.isEditing(); }));
    pane.editor()->setPlainText("alpha notes, revised");
    EXPECT_FALSE(d.h.press(Qt::Key_Return)) << "Return is the editor's";
    EXPECT_TRUE(d.h.press(Qt::Key_Return, Qt::ControlModifier));
    ASSERT_TRUE(testing::waitUntil([&] { return !pane.isEditing(); }));
    // The same row holds the new words and the count below is still 5: the entry was changed in
    // place, not added as a new one.
    EXPECT_EQ(d.h.model().result(0).text, "alpha notes, revised");
    EXPECT_EQ(d.h.model().items().size(), 5u);
    EXPECT_TRUE(d.h.model().hasPendingSave());
}

struct PasteCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    // The row highlighted before the press. The digit shortcuts must ignore it and take the row
    // they name.
    std::size_t highlighted;
    std::string expectedText;
    bool plain;  // only the text and the marker are written
};

TEST(PanelPaste, ReturnAndQuickKeysPasteIntoThePreviousApplication) {
    const std::vector<PasteCase> cases{
        {"Return pastes the highlighted entry", Qt::Key_Return, Qt::NoModifier, 1, "  https://example.org/page\n", false},
        {"keypad Enter does the same", Qt::Key_Enter, Qt::KeypadModifier, 1, "  https://example.org/page\n", false},
        {"Alt+Return pastes plain text", Qt::Key_Return, Qt::AltModifier, 1, "  https://example.org/page\n", true},
        {"Ctrl+2 pastes the second row", Qt::Key_2, Qt::ControlModifier, 0, "  https://example.org/page\n", false},
        {"Ctrl+Alt+4 pastes the files as text", Qt::Key_4, Qt::ControlModifier | Qt::AltModifier, 0,
         "/srv/share/a.txt\n/srv/share/b.txt", true},
    };
    for (const PasteCase& c : cases) {
        SCOPED_TRACE(c.name);
        Desk test;
        // Set before start(), because the panel notes the application in front at the moment it is
        // shown and pastes back into that one.
        test.h.applications.setFrontmost(platform::RunningApplication{"org.example.Editor", "Editor", 4242, 7});
        test.start();
        test.h.model().select(test.h.model().result(c.highlighted).id);
        // The id is read before the press because the paste moves the entry to the front and
        // shifts the rows. Ctrl+2 means row 1 and Ctrl+Alt+4 means row 3, the files; otherwise it
        // is the highlighted row.
        const UUID chosen = test.h.model().result(c.key == Qt::Key_2 ? 1 : c.key == Qt::Key_4 ? 3 : c.highlighted).id;

        EXPECT_TRUE(test.h.press(c.key, c.modifiers));
        EXPECT_EQ(test.h.clipboardText(), c.expectedText);
        const auto types = test.h.pasteboard.types();
        // Compares two truths: a plain paste must write exactly two types, and a normal one must
        // write some other number.
        EXPECT_EQ(types.size() == 2, c.plain) << types.size();
        EXPECT_FALSE(test.h.panel->isShown());
        ASSERT_EQ(test.h.applications.activated.size(), 1u);
        EXPECT_EQ(test.h.applications.activated[0].processID, 4242);
        // Used entries move to the front; the keystroke follows a moment later.
        EXPECT_EQ(test.h.model().items().front().id, chosen);
        // Must be read right after the press. The other application needs time to get the focus
        // back before the keystroke is sent.
        EXPECT_EQ(test.h.keys.pastes, 0);
        EXPECT_TRUE(testing::waitUntil([&] { return test.h.keys.pastes == 1; }, 2s));
    }
}

TEST(PanelController, WithoutKeystrokePermissionAPasteOnlyCopiesAndSaysSo) {
    Desk d;
    // Withdrawn before the panel starts, unlike the next test, where it goes while the panel is
    // open.
    d.h.fixture.trusted = false;
    d.start();
    EXPECT_TRUE(d.h.press(Qt::Key_Return));
    EXPECT_EQ(d.h.clipboardText(), "alpha note");
    EXPECT_TRUE(Toast::instance().isShowing());
    EXPECT_EQ(Toast::instance().text(), QString::fromUtf8(d.h.model().strings()[S::copiedToast].data()));
    testing::settle(200ms);
    EXPECT_EQ(d.h.keys.pastes, 0);
    // It goes away by itself: 1.8 s, then the fade.
    EXPECT_TRUE(testing::waitUntil([] { return !Toast::instance().isShowing(); }, 5s));
}

// KWin can take fake input back (and the portal end its session) while the panel is open:
// the paste it was asked for is then not typed, and the pick waits on the clipboard.
TEST(PanelPaste, KeystrokesWithdrawnWhileThePanelIsOpenLeaveThePickCopiedAndSaySo) {
    // A toast left by an earlier test would satisfy the wait below without this paste having
    // raised one.
    Toast::instance().hide();
    Desk d;
    d.h.applications.setFrontmost(platform::RunningApplication{"org.example.Editor", "Editor", 4242, 7});
    d.start();
    // Makes sure the test starts from a permitted state, so the false value expected at the end is
    // a real change.
    ASSERT_TRUE(d.h.model().accessibilityTrusted());
    std::vector<UUID> before;
    for (const ClipItem& item : d.h.model().items()) before.push_back(item.id);

    // Both sources change together: the sender that would type the paste, and the fixture's answer
    // about the permission.
    d.h.keys.trusted = false;
    d.h.fixture.trusted = false;
    EXPECT_TRUE(d.h.press(Qt::Key_Return));
    EXPECT_EQ(d.h.clipboardText(), "alpha note");
    ASSERT_TRUE(testing::waitUntil([] { return Toast::instance().isShowing(); }, 2s)) << "nothing said it was only copied";
    EXPECT_EQ(Toast::instance().text(), QString::fromUtf8(d.h.model().strings()[S::copiedToast].data()));
    EXPECT_EQ(d.h.keys.pastes, 0);
    EXPECT_FALSE(d.h.model().accessibilityTrusted()) << "the panel and the settings still say pasting works";

    // The history lost nothing: the pick moved to the front, the rest in place.
    std::vector<UUID> after;
    for (const ClipItem& item : d.h.model().items()) after.push_back(item.id);
    EXPECT_EQ(after.size(), before.size());
    // Equal sizes and equal sets together rule out both a lost entry and a doubled one.
    EXPECT_EQ(std::set<UUID>(after.begin(), after.end()), std::set<UUID>(before.begin(), before.end()));
    // The pick was already row 0, so moving it to the front leaves the same entry there.
    EXPECT_EQ(after.front(), before.front());
}

TEST(PanelPaste, TheKeystrokeGoesOnlyToTheWindowThePanelOpenedOver) {
    struct Case {
        const char* name;
        bool windowGone;                         // activating the editor fails
        std::function<void(Desk&)> afterChoice;  // what the desktop does once the panel hides
        bool pasted;
    };
    // The first number is the process and the second tells its windows apart. The last case below
    // keeps process 4242 but has 8 in place of 7, so matching the process alone would not be
    // enough to allow the keystroke.
    const platform::RunningApplication editor{"org.example.Editor", "Editor", 4242, 7};
    const platform::RunningApplication chat{"org.example.Chat", "Chat", 5151, 9};
    const std::vector<Case> cases{
        {"the editor comes back", false, [](Desk&) {}, true},
        {"the editor's window is gone", true, [](Desk&) {}, false},
        {"another window takes the focus", false, [&](Desk& d) { d.h.applications.setFrontmost(chat); }, false},
        {"the same application's other window takes the focus", false,
         [&](Desk& d) {
             d.h.applications.setFrontmost(platform::RunningApplication{"org.example.Editor", "Editor", 4242, 8});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Toast::instance().hide();
        Desk d;
        d.h.applications.setFrontmost(editor);
        d.h.applications.activationFails = c.windowGone;
        d.start();
        EXPECT_TRUE(d.h.press(Qt::Key_Return));
        // Has to come between the press and the delayed keystroke: the focus changes after the
        // entry was chosen, and the panel must notice it before typing.
        c.afterChoice(d);
        EXPECT_EQ(d.h.clipboardText(), "alpha note");
        if (c.pasted) {
            // The clipboard holds the entry in every case; what differs is whether it is also
            // typed or a toast asks the user to paste it.
            EXPECT_TRUE(testing::waitUntil([&] { return d.h.keys.pastes == 1; }, 2s));
            EXPECT_FALSE(Toast::instance().isShowing());
        } else {
            // The entry waits on the clipboard, and the user is told to paste it.
            EXPECT_TRUE(testing::waitUntil([] { return Toast::instance().isShowing(); }, 2s));
            EXPECT_EQ(d.h.keys.pastes, 0);
        }
    }
}

TEST(Toast, ASecondToastRestartsTheTimeAndNeitherTakesFocusNorClicks) {
    Toast::show("first");
    Toast& toast = Toast::instance();
    EXPECT_TRUE(toast.isShowing());
    EXPECT_TRUE(toast.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(toast.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(toast.testAttribute(Qt::WA_ShowWithoutActivating));
    // Lets enough of the 1.8 seconds run off that a restart can be told from a timer that simply
    // went on: the time left falls below 1500 ms and must be back above 1700 ms after the second
    // toast.
    ASSERT_TRUE(testing::waitUntil([&] { return toast.timeLeft() < 1500ms; }, 3s));
    Toast::show("second");
    EXPECT_GT(toast.timeLeft(), 1700ms);
    EXPECT_EQ(toast.text(), "second");
    EXPECT_TRUE(toast.isShowing());
    toast.hide();
}

TEST(PanelController, APastedEntryIsNotRecordedAgain) {
    Desk d;
    d.start();
    const auto before = d.h.model().items().size();
    // The oldest entry is pasted, so its arrival at the front shows that the paste moved it there.
    d.h.model().select(d.h.model().result(4).id);
    d.h.press(Qt::Key_Return);
    // Runs the clipboard check by hand, while the panel's own write is the latest content.
    // Recording it would raise the count.
    d.h.monitor->check();
    EXPECT_EQ(d.h.model().items().size(), before);
    EXPECT_EQ(d.h.model().items().front().text, "pinned beta");
    // A copy by someone else afterwards is recorded.
    d.h.pasteboard.write({{platform::PasteboardTypes::string, {'n', 'e', 'w'}}});
    d.h.monitor->check();
    EXPECT_EQ(d.h.model().items().size(), before + 1);
}

TEST(PanelController, CtrlCLeavesSelectedSearchTextToTheField) {
    Desk d;
    d.start();
    QLineEdit* field = d.h.view().searchField();
    field->setFocus();
    QTest::keyClicks(field, "note");
    EXPECT_EQ(d.h.model().query(), "note");
    // The selection makes the difference: in the key table, the same Ctrl+C with nothing selected
    // in the field copies the highlighted entry and hides the panel.
    field->selectAll();
    EXPECT_FALSE(d.h.press(Qt::Key_C, Qt::ControlModifier));
    EXPECT_FALSE(d.h.clipboardText());
}

TEST(PanelController, KeysReachThePanelThroughItsWindowWhileItIsShown) {
    Desk d;
    d.start();
    QLineEdit* field = d.h.view().searchField();
    field->setFocus();
    // These keys are sent to the field itself rather than through press(), so they test that the
    // panel sees its window's keys before the field does.
    QTest::keyClicks(field, "beta");
    EXPECT_EQ(d.h.model().query(), "beta");
    ASSERT_GE(d.h.model().resultCount(), 1u);
    EXPECT_EQ(d.h.model().result(0).text, "pinned beta");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "bet") << "backspace edits the search";
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), "") << "Escape clears the search through the model";
    QTest::keyClick(field, Qt::Key_Down);
    // Clearing the search brought the highlight back to row 0, so one Down gives row 1.
    EXPECT_EQ(d.selected(), 1u);
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_FALSE(d.h.panel->isShown());
    // Hidden, the panel no longer takes keys.
    field->show();
    QTest::keyClick(field, Qt::Key_Down);
    // Still row 1: the Down sent after hiding did not reach the model.
    EXPECT_EQ(d.selected(), 1u);
}

TEST(PanelController, ToggleHidesAndReopensOnAFreshState) {
    Desk d;
    d.start();
    // Moves the search and the filter away from their defaults so that the reset on reopening can
    // be seen.
    d.h.model().setQuery("beta");
    d.h.model().setFilter(ClipFilter::pinned);
    d.h.panel->toggle();
    EXPECT_FALSE(d.h.panel->isShown());
    d.h.panel->toggle();
    EXPECT_TRUE(d.h.panel->isShown());
    EXPECT_EQ(d.h.model().query(), "");
    EXPECT_EQ(d.h.model().filter(), ClipFilter::all);
    EXPECT_EQ(d.selected(), 0u);
    EXPECT_EQ(d.h.panel->window()->size(), QSize(720, 460));
    EXPECT_EQ(d.h.view().searchField()->text(), "");
}

// What the panel shows of the model's state: the search text, the chosen chip, the rows,
// the entry in the preview (the highlighted one).
struct PanelLook {
    QString query;
    // One flag per filter chip, in the order the view lists them.
    std::vector<bool> chosenChips;
    int rows = 0;
    // Empty when the preview shows no entry.
    std::optional<UUID> previewed;

    // Reads the widgets, not the model, so a rebuilt view that failed to pick up the model's state
    // gives a different result.
    static PanelLook of(PanelView& view) {
        PanelLook look;
        look.query = view.searchField()->text();
        for (const FilterChip* chip : view.chips()) look.chosenChips.push_back(chip->isChosen());
        look.rows = view.list()->view()->model()->rowCount();
        if (const auto& shown = view.preview()->shownItem()) look.previewed = shown->id;
        return look;
    }
    friend bool operator==(const PanelLook&, const PanelLook&) = default;
};

// A panel hidden for a while lets its window go; the next show builds one that looks
// exactly as the one it replaced would, at opening and after the query, the filter and
// the highlight change, and keeps what others marked on the window.
TEST(PanelController, AWindowLetGoWhileHiddenComesBackTheSame) {
    Desk d;
    d.start();
    // Run once on the old window and once on the new, so both looks come from the same steps. The
    // text filter leaves "alpha note" and "pinned beta", both contain "e", and row 1 is
    // highlighted.
    const auto narrow = [&d] {
        d.h.model().setFilter(ClipFilter::text);
        d.h.model().setQuery("e");
        d.h.model().select(d.h.model().result(1).id);
    };
    const PanelLook opened = PanelLook::of(d.h.view());
    narrow();
    const PanelLook narrowed = PanelLook::of(d.h.view());
    ASSERT_EQ(narrowed.rows, 2);
    ASSERT_EQ(narrowed.previewed, d.h.model().result(1).id);
    // If the two looks were equal, the comparisons after the rebuild could pass with a view that
    // never changes.
    ASSERT_NE(narrowed, opened);
    d.h.panel->window()->setProperty("markedByOthers", true);

    // Shown again before the delay: the same window.
    d.h.panel->setReleaseDelay(50ms);
    const QWidget* first = d.h.panel->window();
    d.h.panel->hide();
    d.h.panel->show();
    // Longer than the 50 ms delay, so a release still pending from the hide would have happened by
    // now. Showing the panel must cancel it.
    QTest::qWait(120);
    EXPECT_EQ(d.h.panel->window(), first);

    d.h.panel->hide();
    ASSERT_TRUE(QTest::qWaitFor([&d] { return d.h.panel->window() == nullptr; }, 2000));
    // The view goes with the window, so nothing may use it until the next show builds another.
    EXPECT_EQ(d.h.panel->view(), nullptr);
    EXPECT_EQ(ThumbnailCache::shared().count(), 0);

    d.h.panel->show();
    ASSERT_TRUE(d.h.panel->window());
    // Compared with the first opening, not with the narrowed state, because each show starts again
    // with no search and no filter.
    EXPECT_EQ(PanelLook::of(d.h.view()), opened);
    narrow();
    EXPECT_EQ(PanelLook::of(d.h.view()), narrowed);
    EXPECT_TRUE(d.h.panel->window()->property("markedByOthers").toBool());
    // The new window's preview follows the highlight.
    d.h.press(Qt::Key_Up);
    EXPECT_EQ(PanelLook::of(d.h.view()).previewed, d.h.model().result(0).id);
}

// Constants of this program, each on pages of its own, that the test changes as a debugger,
// a preload hook or a large-page loader would.
alignas(4096) const std::array<char, 8192> constantsChangedInPlace{"as built"};
// Aligned to 4096 bytes and 8192 long, the array fills two whole pages, so changing the protection
// of the first touches no other data.
alignas(4096) const std::array<char, 8192> constantsMovedToAnonymousMemory{"as built"};

// Letting go of a hidden panel gives back only memory that is free: every page the program
// changed, wherever it lies, keeps what was written to it.
TEST(PanelController, LettingGoOfTheWindowKeepsPagesTheProgramChanged) {
    struct Case {
        const char* name;
        // A reference, so the test works on the constant itself; a copy would lie in ordinary
        // writable memory.
        const std::array<char, 8192>& constants;
        std::function<void(char*)> change;  // on the page's first byte, leaving it read-only
    };
    // Opens the page for writing, changes it and closes it again. The new word and its final zero
    // take 8 bytes, exactly covering "as built". A failed assertion in here leaves only this
    // function, not the test.
    const auto inPlace = [](char* page) {
        ASSERT_EQ(::mprotect(page, 4096, PROT_READ | PROT_WRITE), 0);
        std::strcpy(page, "changed");
        ASSERT_EQ(::mprotect(page, 4096, PROT_READ), 0);
    };
    const auto toAnonymousMemory = [](char* page) {
        char copy[4096];
        // Saved first, because the fixed mapping below replaces the page with one full of zeros.
        std::memcpy(copy, page, sizeof copy);
        void* moved = ::mmap(page, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        ASSERT_EQ(moved, page);
        // Puts the old contents back before the change, so apart from the new word the page reads
        // as it did.
        std::memcpy(page, copy, sizeof copy);
        std::strcpy(page, "changed");
        ASSERT_EQ(::mprotect(page, 4096, PROT_READ), 0);
    };
    const Case cases[] = {
        {"a constant changed in place", constantsChangedInPlace, inPlace},
        {"a constant moved into anonymous memory", constantsMovedToAnonymousMemory, toAnonymousMemory},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read through a volatile pointer: the compiler may not fold a constant it knows.
        const volatile char* page = c.constants.data();
        // The change is made before the panel opens, so it is already in place when the window is
        // let go.
        c.change(const_cast<char*>(c.constants.data()));
        Desk d;
        d.start();
        d.h.panel->setReleaseDelay(10ms);
        d.h.panel->hide();
        ASSERT_TRUE(QTest::qWaitFor([&d] { return d.h.panel->window() == nullptr; }, 2000));
        std::string kept;
        // Reads up to the first zero byte. A page taken afresh from the program file would give
        // "as built", and one that came back zeroed would give an empty text.
        for (int i = 0; page[i] != 0; ++i) kept += page[i];
        EXPECT_EQ(kept, "changed");
    }
}

TEST(PanelController, RemembersTheApplicationInFrontUnlessItIsThisOne) {
    Desk d;
    // Starts the harness without showing the panel, so the application in front can be set before
    // the first show.
    d.h.start();
    d.h.applications.setFrontmost(platform::RunningApplication{"org.example.Editor", "Editor", 4242, 7});
    d.h.panel->show();
    ASSERT_TRUE(d.h.panel->previousApp());
    EXPECT_EQ(d.h.panel->previousApp()->processID, 4242);
    d.h.panel->hide();
    d.h.applications.setFrontmost(
        platform::RunningApplication{"app.vellumor.Vellumor", "Vellumor", QCoreApplication::applicationPid(), 9});
    d.h.panel->show();
    // With this program itself in front there is nothing to go back to, and the earlier Editor
    // must not be kept from the last time.
    EXPECT_FALSE(d.h.panel->previousApp());
    d.h.press(Qt::Key_Return);
    // Return still works on the entry, but no application is brought forward.
    EXPECT_TRUE(d.h.applications.activated.empty());
}

TEST(PanelController, ViewActionsGoThroughTheController) {
    Desk d;
    d.start();
    // A double click pastes the row it hits, after highlighting it.
    HistoryListView* list = d.h.view().list()->view();
    const QRect second = list->visualRect(list->model()->index(1, 0));
    // Sent to the viewport, which is where a Qt item view takes its mouse events. Row 0 is
    // highlighted on opening, so the link on the clipboard proves that the row under the pointer
    // was used.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    EXPECT_EQ(d.h.clipboardText(), "  https://example.org/page\n");
    EXPECT_FALSE(d.h.panel->isShown());
}

}  // namespace
}  // namespace vellumor
