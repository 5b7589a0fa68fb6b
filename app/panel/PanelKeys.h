// The keys the panel reacts to, as one table: which key, with or without the command key
// (Ctrl or Super), and what it does. Keys the table leaves alone reach the search field.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

#include "core/Models.h"

class QKeyEvent;

namespace vellumor::PanelKeys {

// One key press: the key's position (an ANSI key code), the character the key types
// without modifiers (lower case), and the modifiers.
struct Press {
    std::optional<std::uint32_t> keyCode;
    QString character;
    bool command = false;  // Ctrl or Super
    bool option = false;   // Alt
    bool shift = false;
};

enum class Action {
    paste,         // the highlighted entry; as plain text with `alternate`
    cycleFilter,   // backwards with `alternate`
    deleteItem,
    escape,        // clears the search, or hides the panel when it is empty
    pageUp,
    pageDown,
    selectFirst,
    selectLast,
    moveUp,
    moveDown,
    quickPaste,    // the entry with the badge of `digit`; as plain text with `alternate`
    togglePin,
    open,
    copy,
    openSettings,
    close,
    focusSearch,
    toggleMark,    // the highlighted entry
    extendUp,      // marks the highlighted entry and the one above, and moves there
    extendDown,
    merge,         // the marked entries into one
    edit,          // the highlighted text in the preview
};

struct Decision {
    Action action;
    bool alternate = false;
    int digit = 0;
    friend bool operator==(const Decision&, const Decision&) = default;
};

// What the panel does with the press; none when it leaves the key to the search field.
// `searchHasSelection`: text is selected in the search field (Ctrl+C copies that instead).
std::optional<Decision> decide(const Press& press, bool searchHasSelection);

// The press a Qt key event stands for.
Press press(const QKeyEvent& event);

// Whether the event is the global shortcut: its key with exactly its modifiers
// (command is Super here, as in the shortcut).
bool isHotkey(const QKeyEvent& event, const Hotkey& hotkey);

}  // namespace vellumor::PanelKeys
