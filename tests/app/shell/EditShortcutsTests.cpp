/*
 * Feeds made-up key presses to EditShortcuts::handle and checks both its answer, true when the key
 * was used and false when it goes on, and what became of the field, window or tab bar. Most tests
 * name the receiving widget themselves and so need no keyboard focus; the last one sends a key
 * through the installed event filter instead. The windows come from the shared WindowPresenter and
 * the suspension is global too, so both have to be put back after a test or they would leak into
 * the next.
 */
#include "app/shell/EditShortcuts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <optional>
#include <vector>

#include "app/shell/WindowPresenter.h"

namespace vellumor {
namespace {

// The event carries no text, so a shortcut has to be recognised by its key and modifiers alone.
QKeyEvent press(int key, Qt::KeyboardModifiers modifiers) { return QKeyEvent(QEvent::KeyPress, key, modifiers); }

class EditShortcutsTest : public ::testing::Test {
protected:
    // The field is set inside the builder, so it points to a widget only when show() has built the
    // content. That is why each test must begin without a "settings" window.
    void SetUp() override {
        window = WindowPresenter::shared().show("settings", "Settings", [this] {
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            field = new QLineEdit("some text");
            layout->addWidget(field);
            layout->addWidget(new QLabel("label"));
            return content;
        });
    }
    // Runs after a failed test as well, so a test that stops while shortcuts are suspended does
    // not disable them for the next.
    void TearDown() override {
        WindowPresenter::shared().reset();
        EditShortcuts::setSuspended(false);
    }

    // Both widgets belong to the presenter's window; the tests only borrow them and must not use
    // them after a reset.
    QWidget* window = nullptr;
    QLineEdit* field = nullptr;
};

// Each step needs the one before: select all gives cut something to take, undo brings the text
// back, and redo takes it away again. The field is filled anew for the second modifier, and
// setText also clears the undo history, so both rounds start alike.
TEST_F(EditShortcutsTest, CommandIsControlOrSuperAndTheActionGoesToTheFocusedField) {
    for (Qt::KeyboardModifier command : {Qt::ControlModifier, Qt::MetaModifier}) {
        field->setText("some text");
        field->deselect();
        auto selectAll = press(Qt::Key_A, command);
        EXPECT_TRUE(EditShortcuts::handle(field, selectAll));
        EXPECT_EQ(field->selectedText(), "some text");
        auto cut = press(Qt::Key_X, command);
        EXPECT_TRUE(EditShortcuts::handle(field, cut));
        EXPECT_EQ(field->text(), "");
        auto undo = press(Qt::Key_Z, command);
        EXPECT_TRUE(EditShortcuts::handle(field, undo));
        EXPECT_EQ(field->text(), "some text");
        // Redo is the undo key with Shift, the one place where Shift is accepted beside the
        // command key.
        auto redo = press(Qt::Key_Z, command | Qt::ShiftModifier);
        EXPECT_TRUE(EditShortcuts::handle(field, redo));
        EXPECT_EQ(field->text(), "");
    }
}

TEST_F(EditShortcutsTest, OtherCombinationsAndOtherWidgetsLetTheKeyGoOn) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    // The first three cases press C with modifiers that do not fit; the last has the right
    // modifier but a key with no action.
    for (const Case& c : std::vector<Case>{{"no command key", Qt::Key_C, Qt::NoModifier},
                                           {"alt as well", Qt::Key_C, Qt::ControlModifier | Qt::AltModifier},
                                           {"shift with anything but Z", Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier},
                                           {"a key without an action", Qt::Key_K, Qt::ControlModifier}}) {
        SCOPED_TRACE(c.what);
        auto event = press(c.key, c.modifiers);
        EXPECT_FALSE(EditShortcuts::handle(field, event));
    }
    // Control with C is a proper shortcut, so only the receiving widget can be the reason for the
    // refusal.
    auto copy = press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_FALSE(EditShortcuts::handle(window, copy)) << "a widget that does not edit text";

    // The test above shows that this same key works on this field, so here the suspension alone
    // stops it.
    EditShortcuts::setSuspended(true);
    auto selectAll = press(Qt::Key_A, Qt::ControlModifier);
    EXPECT_FALSE(EditShortcuts::handle(field, selectAll)) << "suspended while a shortcut is recorded";
}

TEST_F(EditShortcutsTest, CommandWClosesOnlyThePresentersWindows) {
    QWidget panel;
    // The key goes to the field inside the panel, so the exclusion has to hold for the panel's
    // children too.
    EditShortcuts::exclude(&panel);
    auto* panelField = new QLineEdit(&panel);
    panel.show();
    auto closePanel = press(Qt::Key_W, Qt::MetaModifier);
    EXPECT_FALSE(EditShortcuts::handle(panelField, closePanel));
    EXPECT_TRUE(panel.isVisible());

    // Neither excluded nor opened by the presenter: an unknown window must be left alone without
    // having to register.
    QWidget stranger;
    stranger.show();
    auto closeStranger = press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(EditShortcuts::handle(&stranger, closeStranger));

    auto close = press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(EditShortcuts::handle(field, close));
    EXPECT_FALSE(window->isVisible());
    // Closing only hides the window: the pointer is still valid, and showing the same identifier
    // returns it.
    EXPECT_EQ(WindowPresenter::shared().show("settings", "Settings", [] { return new QWidget; }), window)
        << "the same window comes back";
    EXPECT_TRUE(window->isVisible());
}

TEST_F(EditShortcutsTest, EscapeClosesThePresentersWindowsUnlessAShortcutIsRecorded) {
    QWidget stranger;
    stranger.show();
    auto escape = press(Qt::Key_Escape, Qt::NoModifier);
    EXPECT_FALSE(EditShortcuts::handle(&stranger, escape));
    EXPECT_TRUE(stranger.isVisible());

    // While suspended, even a presenter window must stay open on Escape; the same event closes it
    // further down, once the suspension is lifted.
    EditShortcuts::setSuspended(true);
    EXPECT_FALSE(EditShortcuts::handle(field, escape)) << "the recorder takes Escape itself";
    EXPECT_TRUE(window->isVisible());
    EditShortcuts::setSuspended(false);

    // Only Escape without modifiers closes the window.
    auto shiftEscape = press(Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_FALSE(EditShortcuts::handle(field, shiftEscape));
    EXPECT_TRUE(EditShortcuts::handle(field, escape));
    EXPECT_FALSE(window->isVisible());
}

TEST(EditShortcutsTabs, ControlTabAndPageKeysGoRoundTheTabs) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        int from;
        std::optional<int> to;  // none: the key goes on
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    // The four tabs have indexes 0 to 3, so going forward from 3 leads to 0 and back from 0 to 3.
    // Qt reports Shift+Tab as Key_Backtab, which is why the backward cases use that key.
    const std::vector<Case> cases{
        {"Ctrl+Tab", Qt::Key_Tab, ctrl, 0, 1},
        {"Ctrl+Tab wraps round", Qt::Key_Tab, ctrl, 3, 0},
        {"Ctrl+Shift+Tab", Qt::Key_Backtab, ctrl | Qt::ShiftModifier, 2, 1},
        {"Ctrl+Shift+Tab wraps round", Qt::Key_Backtab, ctrl | Qt::ShiftModifier, 0, 3},
        {"Ctrl+Page Down", Qt::Key_PageDown, ctrl, 1, 2},
        {"Ctrl+Page Up", Qt::Key_PageUp, ctrl, 1, 0},
        {"Tab alone moves the focus instead", Qt::Key_Tab, Qt::NoModifier, 1, std::nullopt},
        {"Page Down alone scrolls instead", Qt::Key_PageDown, Qt::NoModifier, 1, std::nullopt},
        {"Ctrl+Alt+Tab belongs to the desktop", Qt::Key_Tab, ctrl | Qt::AltModifier, 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QTabBar* bar = nullptr;
        // The builder sets bar for this case, so the window has to be built afresh each time; the
        // reset at the end of the loop sees to that.
        QWidget* window = WindowPresenter::shared().show("tabs", "Tabs", [&] {
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            bar = new QTabBar;
            for (const char* title : {"General", "History", "Privacy", "About"}) bar->addTab(title);
            layout->addWidget(bar);
            layout->addWidget(new QCheckBox("an option"));
            return content;
        });
        bar->setCurrentIndex(c.from);
        auto event = press(c.key, c.modifiers);
        // The key goes to the check box and not to the tab bar, so the handler has to find the bar
        // through the window the widget is in.
        EXPECT_EQ(EditShortcuts::handle(window->findChild<QCheckBox*>(), event), c.to.has_value());
        // With no target the index must stay where it began: Tab alone from 1 leaves it at 1.
        EXPECT_EQ(bar->currentIndex(), c.to.value_or(c.from));
        WindowPresenter::shared().reset();
    }
}

TEST_F(EditShortcutsTest, AWindowOpensAgainWhereItWasLeft) {
    // Moved relative to where it stands, so the new place differs from the first one wherever the
    // platform put it.
    window->move(window->pos() + QPoint(37, 23));
    // Read back after the move, so the comparison uses the position the window really got.
    const QPoint movedTo = window->pos();
    auto close = press(Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(EditShortcuts::handle(field, close));
    WindowPresenter::shared().show("settings", "Settings", [] { return new QWidget; });
    EXPECT_EQ(window->pos(), movedTo);
}

TEST_F(EditShortcutsTest, TheInstalledFilterHandlesKeysSentToTheFocusedField) {
    // Installed twice on purpose: a repeated call must leave the keys working.
    EditShortcuts::install();
    EditShortcuts::install();
    window->activateWindow();
    field->setFocus();
    QApplication::processEvents();
    // A platform that gives no focus cannot show whether the filter works, so the test is skipped
    // there and not failed.
    if (QApplication::focusWidget() != field) GTEST_SKIP() << "the offscreen platform gave no focus";
    field->deselect();
    // Super and not Control, because QLineEdit selects all on Ctrl+A by itself and would hide a
    // filter that does nothing.
    QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::MetaModifier);
    QApplication::sendEvent(field, &selectAll);
    EXPECT_EQ(field->selectedText(), "some text");
}

}  // namespace
}  // namespace vellumor
