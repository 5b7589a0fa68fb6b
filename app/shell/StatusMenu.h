// The tray menu's items, built afresh each time it opens so that they follow the
// settings and the history.
#pragma once

#include <QKeySequence>
#include <optional>
#include <vector>

#include "core/History.h"
#include "core/Models.h"
#include "core/Strings.h"

namespace vellumor::StatusMenu {

enum class Action { openPanel, togglePause, toggleCollect, clearHistory, openSettings, quit };

struct Entry {
    bool isSeparator = false;
    S title = S::appName;
    std::optional<Action> action;  // none: shown disabled
    QKeySequence keys;
    std::optional<bool> checked;  // none: not a check item

    static Entry separator() { return {true, S::appName, std::nullopt, {}, std::nullopt}; }
    friend bool operator==(const Entry&, const Entry&) = default;
};

// `collecting`: copies join the paste queue.
std::vector<Entry> entries(const AppSettings& settings, const History& history, bool collecting = false);

// The panel's gear menu. Beside a tray it holds what belongs to a session with the panel
// (Collect) and Settings; without one it is the whole tray menu but "Open", since there is
// no other way to reach it.
std::vector<Entry> gearEntries(const AppSettings& settings, const History& history, bool collecting, bool trayShown);

// The shortcut shown beside "Open": only for keys whose name is one character
// (Space and the function keys get none).
QKeySequence keyEquivalent(const Hotkey& hotkey);

// Qt writes the Super key "Meta"; Linux desktops and the rest of this program write
// "Super". Once installed, the menu's shortcuts read as the panel and the settings do.
void nameKeysAsLinuxDesktopsDo();

}  // namespace vellumor::StatusMenu
