/*
 * Compares the entries that StatusMenu builds from settings, history and the collecting state with
 * lists written out by hand, without showing a menu. Order is part of what is checked, and some
 * tests pick rows by number, separators counted: 2 is pause, 3 collect, 4 clear. The gear's list
 * is built both beside a tray and without one. The shortcut tests pass hotkeys through
 * keyEquivalent and compare the result first with Qt key sequences, then with the text
 * displayString gives.
 */
#include "app/shell/StatusMenu.h"

#include <gtest/gtest.h>

#include "core/Hotkey.h"

namespace vellumor {
namespace {

using Action = StatusMenu::Action;

// The random id also makes the text and the last argument, so two calls give two distinct entries
// even with the same pinned state.
ClipItem entry(bool pinned) {
    const UUID id = UUID::random();
    return ClipItem::make(id, ClipKind::text, id.string(), {}, std::nullopt, {}, std::nullopt, std::nullopt, Date{},
                          std::nullopt, pinned, "t:" + id.string());
}

TEST(StatusMenuTest, ListsItsItemsInOrderWithTheirKeys) {
    // One unpinned entry is needed for the clear row to carry its action; with an empty history it
    // would have none and the lists would differ.
    const auto items = StatusMenu::entries(AppSettings(), History({entry(false)}));
    const std::vector<StatusMenu::Entry> expected{
        {false, S::menuOpen, Action::openPanel, QKeySequence("Shift+Meta+V")},
        StatusMenu::Entry::separator(),
        {false, S::menuPause, Action::togglePause, {}},
        {false, S::menuCollect, Action::toggleCollect, {}, false},
        {false, S::menuClear, Action::clearHistory, {}},
        StatusMenu::Entry::separator(),
        {false, S::menuSettings, Action::openSettings, QKeySequence("Ctrl+,")},
        StatusMenu::Entry::separator(),
        {false, S::menuQuit, Action::quit, QKeySequence("Ctrl+Q")},
    };
    EXPECT_EQ(items, expected);
}

TEST(StatusMenuTest, FollowsThePauseAndWhatThereIsToClear) {
    AppSettings paused;
    paused.isPaused = true;
    // Pausing changes the title in place: the row keeps its position.
    EXPECT_EQ(StatusMenu::entries(paused, History())[2].title, S::menuResume);
    // Collect is a check item that shows whether copies are being collected.
    for (bool collecting : {false, true})
        EXPECT_EQ(StatusMenu::entries(AppSettings(), History(), collecting)[3].checked, collecting);

    struct Case {
        const char* what;
        std::vector<ClipItem> items;
        bool clearable;
    };
    for (const Case& c : std::vector<Case>{{"empty", {}, false},
                                           {"every entry pinned", {entry(true), entry(true)}, false},
                                           {"one unpinned entry", {entry(true), entry(false)}, true}}) {
        SCOPED_TRACE(c.what);
        // The row stays when there is nothing to clear and only loses its action. Pinned entries
        // don't count: two pinned give no action, one pinned and one unpinned do.
        const auto clear = StatusMenu::entries(AppSettings(), History(c.items))[4];
        EXPECT_EQ(clear.title, S::menuClear);
        EXPECT_EQ(clear.action.has_value(), c.clearable);
    }
}

// Beside a tray the gear holds Collect and Settings; without one, all but "Open", with no
// separator leading, trailing or doubled.
TEST(StatusMenuTest, TheGearMenuHoldsWhatTheTrayDoesNotOffer) {
    using Entry = StatusMenu::Entry;
    // Checked, because both calls below pass true for collecting.
    const Entry collect{false, S::menuCollect, Action::toggleCollect, {}, true};
    const Entry settings{false, S::menuSettings, Action::openSettings, QKeySequence("Ctrl+,")};
    EXPECT_EQ(StatusMenu::gearEntries(AppSettings(), History({entry(false)}), true, true),
              (std::vector<Entry>{collect, Entry::separator(), settings}));
    // The separator that follows "Open" in the full menu goes with it, so the list starts at the
    // pause row.
    const std::vector<Entry> withoutTray{
        {false, S::menuPause, Action::togglePause, {}},
        collect,
        {false, S::menuClear, Action::clearHistory, {}},
        Entry::separator(),
        settings,
        Entry::separator(),
        {false, S::menuQuit, Action::quit, QKeySequence("Ctrl+Q")},
    };
    EXPECT_EQ(StatusMenu::gearEntries(AppSettings(), History({entry(false)}), true, false), withoutTray);
}

TEST(StatusMenuTest, ShowsTheShortcutOnlyForKeysWithAOneCharacterName) {
    using M = Hotkey::Modifiers;
    struct Case {
        Hotkey hotkey;
        const char* shown;  // in Qt's portable form; empty: none
    };
    // The numbers are Hotkey's key codes, not characters: 0 comes out as A and 18 as 1. Of the
    // modifiers, option becomes Alt and command becomes Meta.
    for (const Case& c : std::vector<Case>{
             {Hotkey::defaultHotkey(), "Shift+Meta+V"},
             {{49, {M::option | M::command}}, ""},  // Space
             {{96, {}}, ""},                         // F5
             {{0, {M::control | M::option | M::shift | M::command}}, "Ctrl+Alt+Shift+Meta+A"},
             {{18, {M::control}}, "Ctrl+1"},
         }) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(StatusMenu::keyEquivalent(c.hotkey), QKeySequence(c.shown));
    }
}

TEST(StatusMenuTest, TheMenuWritesShortcutsAsThePanelAndTheSettingsDo) {
    using M = Hotkey::Modifiers;
    // Has to run before the comparisons, which read the shortcuts in Qt's native text form.
    StatusMenu::nameKeysAsLinuxDesktopsDo();
    for (const Hotkey& hotkey : std::vector<Hotkey>{Hotkey::defaultHotkey(),
                                                    {0, {M::control | M::option | M::shift | M::command}},
                                                    {40, {M::option | M::command}},
                                                    {18, {M::control}}}) {
        // Taken from displayString, not written out, so a change of wording there has to be
        // matched by the menu.
        const std::string expected = displayString(hotkey, Platform::linuxDesktop);
        EXPECT_EQ(StatusMenu::keyEquivalent(hotkey).toString(QKeySequence::NativeText).toStdString(), expected);
    }
}

}  // namespace
}  // namespace vellumor
