// The keys that type the paste shortcut through a compositor's own keyboard (KWin's fake
// input, the RemoteDesktop portal): the compositor takes the modifiers from the keys held
// on any keyboard, so one the user still holds (Alt, from Alt+Enter) would join the
// shortcut. It is let go of first; a release of a key that is not down is passed on to no one.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/platform/KeySender.h"

namespace vellumor::platform {

class SeatKeymap;

struct Keystroke {
    std::uint32_t key;  // an evdev code, or a keysym
    bool down;
    bool operator==(const Keystroke&) const = default;
};

// As evdev codes of the keys that type Ctrl, Shift and "v" in the seat's layout; none when
// the layout has no such keys or no keymap compiles.
std::optional<std::vector<Keystroke>> pasteKeycodes(SeatKeymap& keymap, PasteShortcut shortcut);
// As keysyms, for a compositor that finds the keys itself.
std::vector<Keystroke> pasteKeysyms(PasteShortcut shortcut);

}  // namespace vellumor::platform
