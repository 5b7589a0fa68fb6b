/*
 * Turns a key press into at most one panel action by testing it against ordered tables, with a few
 * cases handled before and between them. Qt events enter through press, which reduces them to a
 * position, a character and three flags, and decide works on that value alone. isHotkey reuses
 * press for the key but reads the modifiers from the event again, because press folds Ctrl and
 * Super into one flag. No state is kept between calls.
 */
#include "app/panel/PanelKeys.h"

#include <QKeyEvent>
#include <array>
#include <vector>

#include "app/platform/KeyPositions.h"
#include "core/Hotkey.h"

namespace vellumor::PanelKeys {

namespace {

enum class Command { any, held, notHeld };
enum class Alternate { none, option, shift };

// Keys told by their position, tried in order; the first row that fits decides.
struct PositionRow {
    std::array<std::uint32_t, 2> codes;
    Command command;
    std::optional<Action> action;  // none: the key goes to the search field
    Alternate alternate;
};

// Order matters where a key has several rows: the held row of an arrow must stand before its any
// row, or Ctrl+Down would match moveDown and never reach selectLast.
const std::vector<PositionRow> positionRows{
    {{KeyCode::space, KeyCode::space}, Command::held, Action::toggleMark, Alternate::none},
    {{KeyCode::functionKeys[1], KeyCode::functionKeys[1]}, Command::notHeld, Action::edit, Alternate::none},
    {{KeyCode::return_, KeyCode::keypadEnter}, Command::any, Action::paste, Alternate::option},
    {{KeyCode::tab, KeyCode::tab}, Command::any, Action::cycleFilter, Alternate::shift},
    {{KeyCode::delete_, KeyCode::delete_}, Command::held, Action::deleteItem, Alternate::none},
    {{KeyCode::delete_, KeyCode::delete_}, Command::notHeld, std::nullopt, Alternate::none},
    {{KeyCode::escape, KeyCode::escape}, Command::any, Action::escape, Alternate::none},
    {{KeyCode::pageUp, KeyCode::pageUp}, Command::any, Action::pageUp, Alternate::none},
    {{KeyCode::pageDown, KeyCode::pageDown}, Command::any, Action::pageDown, Alternate::none},
    {{KeyCode::downArrow, KeyCode::downArrow}, Command::held, Action::selectLast, Alternate::none},
    {{KeyCode::downArrow, KeyCode::downArrow}, Command::any, Action::moveDown, Alternate::none},
    {{KeyCode::upArrow, KeyCode::upArrow}, Command::held, Action::selectFirst, Alternate::none},
    {{KeyCode::upArrow, KeyCode::upArrow}, Command::any, Action::moveUp, Alternate::none},
};

// Command shortcuts told by the character they type, so they follow the layout.
struct CharacterRow {
    char character;
    Action action;
};

// Consulted only with the command key down and after positions and digits, so a character here
// loses to a position row that fits.
const std::vector<CharacterRow> characterRows{
    {'p', Action::togglePin}, {'o', Action::open},  {'c', Action::copy},
    {',', Action::openSettings}, {'w', Action::close}, {'f', Action::focusSearch},
    {'m', Action::merge},
};

bool fits(Command command, bool held) {
    // For held and notHeld both sides must agree: notHeld with the key up gives false == false,
    // which fits; with it down, false == true, which does not.
    return command == Command::any || (command == Command::held) == held;
}

}  // namespace

std::optional<Decision> decide(const Press& press, bool searchHasSelection) {
    // Shift with an arrow marks as it moves; with the command key too it still jumps.
    if (press.keyCode && press.shift && !press.command && !press.option) {
        if (*press.keyCode == KeyCode::upArrow) return Decision{Action::extendUp};
        if (*press.keyCode == KeyCode::downArrow) return Decision{Action::extendDown};
    }
    if (press.keyCode) {
        for (const PositionRow& row : positionRows) {
            if (row.codes[0] != *press.keyCode && row.codes[1] != *press.keyCode) continue;
            // A row with the wrong modifier is passed over without ending the search, so plain
            // Space finds no row and is left to the search field by the command test below.
            if (!fits(row.command, press.command)) continue;
            // A fitting row without an action is a final answer, so plain Backspace never reaches
            // the later tests.
            if (!row.action) return std::nullopt;
            const bool alternate = row.alternate == Alternate::option ? press.option
                                   : row.alternate == Alternate::shift ? press.shift
                                                                       : false;
            return Decision{*row.action, alternate};
        }
    }
    if (!press.command) return std::nullopt;
    if (press.keyCode)
        if (const std::optional<int> digit = KeyCode::digit(*press.keyCode))
            return Decision{Action::quickPaste, press.option, *digit};
    for (const CharacterRow& row : characterRows) {
        if (press.character != QChar::fromLatin1(row.character)) continue;
        if (row.action == Action::copy && searchHasSelection) return std::nullopt;
        return Decision{row.action};
    }
    return std::nullopt;
}

namespace {

// Key positions for events that carry no scan code (the offscreen platform, synthetic
// events): the key Qt names, on the main keyboard.
std::optional<std::uint32_t> keyCodeOfQtKey(int key, bool keypad) {
    struct Row {
        int key;
        std::uint32_t code;
    };
    // Backtab shares the Tab position because Qt reports Shift+Tab under that key; the Shift flag
    // then still selects the backward cycle. The digit codes are not in sequence (5 is 23, 6 is
    // 22), hence single rows.
    static const std::vector<Row> rows{
        {Qt::Key_Return, KeyCode::return_}, {Qt::Key_Enter, KeyCode::keypadEnter}, {Qt::Key_Tab, KeyCode::tab},
        {Qt::Key_Backtab, KeyCode::tab},    {Qt::Key_Backspace, KeyCode::delete_},  {Qt::Key_Escape, KeyCode::escape},
        {Qt::Key_PageUp, KeyCode::pageUp},  {Qt::Key_PageDown, KeyCode::pageDown},  {Qt::Key_Down, KeyCode::downArrow},
        {Qt::Key_Up, KeyCode::upArrow},     {Qt::Key_Left, KeyCode::leftArrow},     {Qt::Key_Right, KeyCode::rightArrow},
        {Qt::Key_Home, KeyCode::home},      {Qt::Key_End, KeyCode::end},            {Qt::Key_Space, KeyCode::space},
        {Qt::Key_F2, KeyCode::functionKeys[1]},
        {Qt::Key_1, 18}, {Qt::Key_2, 19}, {Qt::Key_3, 20}, {Qt::Key_4, 21}, {Qt::Key_5, 23},
        {Qt::Key_6, 22}, {Qt::Key_7, 26}, {Qt::Key_8, 28}, {Qt::Key_9, 25}, {Qt::Key_0, 29},
    };
    // A keypad digit would otherwise be given the position of the number row; only Enter has a
    // keypad position in the table.
    if (keypad && key != Qt::Key_Enter) return std::nullopt;
    for (const Row& row : rows)
        if (row.key == key) return row.code;
    return std::nullopt;
}

}  // namespace

Press press(const QKeyEvent& event) {
    Press result;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    result.command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    result.option = modifiers & Qt::AltModifier;
    result.shift = modifiers & Qt::ShiftModifier;

    const quint32 scanCode = event.nativeScanCode();
    // The strict comparison rules out 0, which stands for no scan code, and keeps the unsigned
    // subtraction from wrapping round.
    if (scanCode > platform::KeyPositions::x11KeycodeOffset)
        result.keyCode = platform::KeyPositions::keyCode(scanCode - platform::KeyPositions::x11KeycodeOffset);
    if (!result.keyCode) result.keyCode = keyCodeOfQtKey(event.key(), modifiers & Qt::KeypadModifier);

    const int key = event.key();
    // Letters come from the key and not the text, which with Ctrl held is usually a control
    // character: Key_P is 15 past Key_A, and 'a' + 15 is 'p'.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) result.character = QChar(u'a' + (key - Qt::Key_A));
    else if (key > 0 && key < 0x7f) result.character = QChar(key).toLower();
    else if (!event.text().isEmpty() && event.text().at(0).isPrint()) result.character = event.text().toLower();
    return result;
}

bool isHotkey(const QKeyEvent& event, const Hotkey& hotkey) {
    const Press pressed = press(event);
    if (!pressed.keyCode || *pressed.keyCode != hotkey.keyCode) {
        // Without a scan code only the letter can tell.
        const std::optional<std::string_view> name = KeyNames::name(hotkey.keyCode);
        // With a scan code the position mismatch is final, so a letter that the layout has moved
        // elsewhere does not trigger the shortcut.
        if (event.nativeScanCode() != 0 || !name || pressed.character != QString::fromUtf8(name->data(), name->size()).toLower())
            return false;
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
    std::int64_t held = 0;
    if (modifiers & Qt::ControlModifier) held |= Hotkey::Modifiers::control;
    if (modifiers & Qt::AltModifier) held |= Hotkey::Modifiers::option;
    if (modifiers & Qt::ShiftModifier) held |= Hotkey::Modifiers::shift;
    if (modifiers & Qt::MetaModifier) held |= Hotkey::Modifiers::command;
    // Equality rather than a subset test: for Ctrl+Shift, adding Alt fails just as leaving out
    // Shift does.
    return held == hotkey.modifiers.rawValue;
}

}  // namespace vellumor::PanelKeys
