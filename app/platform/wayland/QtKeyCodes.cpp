/*
 * Turns a hotkey into the single int that Qt uses for a key with its modifiers. The key code goes
 * through three lookups, to an evdev code, then to the keysym on the US layout, then to a Qt key,
 * and the modifier bits are added last. A lookup that finds nothing ends the work with no value,
 * so no partial combination is returned.
 */
#include "app/platform/wayland/QtKeyCodes.h"

#include <xkbcommon/xkbcommon.h>

#include <QtCore/qnamespace.h>
#include <array>
#include <cctype>
#include <utility>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/UsKeymap.h"

namespace vellumor::platform::QtKeyCodes {
namespace {

// The keys that type no character; printable ones are their upper-case ASCII code in Qt.
constexpr std::array<std::pair<xkb_keysym_t, int>, 15> namedKeys{{
    {XKB_KEY_Return, Qt::Key_Return},
    {XKB_KEY_Tab, Qt::Key_Tab},
    {XKB_KEY_BackSpace, Qt::Key_Backspace},
    {XKB_KEY_Escape, Qt::Key_Escape},
    {XKB_KEY_Delete, Qt::Key_Delete},
    {XKB_KEY_Insert, Qt::Key_Insert},
    {XKB_KEY_Home, Qt::Key_Home},
    {XKB_KEY_End, Qt::Key_End},
    {XKB_KEY_Prior, Qt::Key_PageUp},
    {XKB_KEY_Next, Qt::Key_PageDown},
    {XKB_KEY_Left, Qt::Key_Left},
    {XKB_KEY_Up, Qt::Key_Up},
    {XKB_KEY_Right, Qt::Key_Right},
    {XKB_KEY_Down, Qt::Key_Down},
    {XKB_KEY_KP_Enter, Qt::Key_Enter | Qt::KeypadModifier},
}};

std::optional<int> qtKey(xkb_keysym_t keysym) {
    // The range 0x21 to 0x7e leaves out space, which has its own case below. The keysym of "a",
    // 0x61, becomes 0x41, which is Qt::Key_A.
    if (keysym > 0x20 && keysym < 0x7f) return std::toupper(static_cast<int>(keysym));
    if (keysym == XKB_KEY_space) return Qt::Key_Space;
    if (keysym >= XKB_KEY_F1 && keysym <= XKB_KEY_F35) return Qt::Key_F1 + static_cast<int>(keysym - XKB_KEY_F1);
    for (const auto& [named, key] : namedKeys)
        if (named == keysym) return key;
    return std::nullopt;
}

}  // namespace

std::optional<int> combination(const Hotkey& hotkey) {
    auto evdev = KeyPositions::evdevCode(hotkey.keyCode);
    if (!evdev) return std::nullopt;
    // Level 0 is the key without Shift, so Shift stays a modifier of its own: Shift with the "1"
    // key gives Key_1 with SHIFT, not Key_Exclam.
    auto keysym = UsKeymap::keysym(*evdev + KeyPositions::x11KeycodeOffset, 0);
    if (!keysym) return std::nullopt;
    auto key = qtKey(*keysym);
    if (!key) return std::nullopt;
    int modifiers = 0;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::command)) modifiers |= Qt::META;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::shift)) modifiers |= Qt::SHIFT;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::control)) modifiers |= Qt::CTRL;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::option)) modifiers |= Qt::ALT;
    return *key | modifiers;
}

}  // namespace vellumor::platform::QtKeyCodes
