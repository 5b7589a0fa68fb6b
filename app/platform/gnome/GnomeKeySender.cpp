/*
 * Has the extension type the paste, and finds the key code for a character by looking up its
 * keysym in the US keymap.
 */
#include "app/platform/gnome/GnomeKeySender.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/UsKeymap.h"

namespace vellumor::platform {

void GnomeKeySender::sendPaste(PasteShortcut shortcut) {
    bridge_.call(QStringLiteral("Paste"), {shortcut == PasteShortcut::controlShiftV});
}

std::optional<std::uint32_t> GnomeKeySender::keyCode(char32_t character) {
    const std::uint32_t keysym = xkb_utf32_to_keysym(character);
    if (keysym == XKB_KEY_NoSymbol) return std::nullopt;
    std::optional<std::uint32_t> lowest;
    for (const auto& typing : UsKeymap::keysTyping(keysym)) {
        // Level 0 is the key without modifiers. The offset check keeps the subtraction below from
        // going under zero.
        if (typing.level != 0 || typing.x11Keycode < KeyPositions::x11KeycodeOffset) continue;
        const auto code = KeyPositions::keyCode(typing.x11Keycode - KeyPositions::x11KeycodeOffset);
        // Where several keys type the character, the lowest code wins, whatever order they are
        // listed in.
        if (code && (!lowest || *code < *lowest)) lowest = code;
    }
    return lowest;
}

}  // namespace vellumor::platform
