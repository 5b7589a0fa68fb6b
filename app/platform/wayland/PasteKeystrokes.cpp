/*
 * Builds the list of key presses and releases that pastes, in evdev codes or in keysyms. Both
 * entry points choose the keys to hold and pass them with the modifiers to release to one helper,
 * which fixes the order. The evdev form looks each key up in the seat's keymap and can fail; the
 * keysym form needs no keymap.
 */
#include "app/platform/wayland/PasteKeystrokes.h"

#include <xkbcommon/xkbcommon.h>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/SeatKeymap.h"

namespace vellumor::platform {
namespace {

// Left Control is left out because both shortcuts press and release it themselves. Left Shift is
// let go of first even when the shortcut then presses it again.
constexpr std::uint32_t modifiersLetGo[] = {XKB_KEY_Alt_L,   XKB_KEY_Alt_R,   XKB_KEY_Shift_L,          XKB_KEY_Shift_R,
                                            XKB_KEY_Super_L, XKB_KEY_Super_R, XKB_KEY_ISO_Level3_Shift, XKB_KEY_Control_R};

// Releases of `letGo`, then `held` down in order, `v` pressed and released, `held` up in
// the reverse order.
std::vector<Keystroke> sequence(const std::vector<std::uint32_t>& letGo, const std::vector<std::uint32_t>& held,
                                std::uint32_t v) {
    std::vector<Keystroke> keys;
    for (std::uint32_t key : letGo) keys.push_back({key, false});
    for (std::uint32_t key : held) keys.push_back({key, true});
    keys.push_back({v, true});
    keys.push_back({v, false});
    for (auto key = held.rbegin(); key != held.rend(); ++key) keys.push_back({*key, false});
    return keys;
}

}  // namespace

std::optional<std::vector<Keystroke>> pasteKeycodes(SeatKeymap& keymap, PasteShortcut shortcut) {
    // Fetched once for all the lookups below: keymap() takes in waiting events, which may replace
    // the map.
    xkb_keymap* map = keymap.keymap();
    if (!map) return std::nullopt;
    // Evdev codes: xkb numbers keys from 8.
    auto evdev = [&](std::uint32_t keysym) {
        std::vector<std::uint32_t> codes;
        for (std::uint32_t key : keymap.keysTyping(map, keysym))
            if (key >= KeyPositions::x11KeycodeOffset) codes.push_back(key - KeyPositions::x11KeycodeOffset);
        return codes;
    };
    const auto v = evdev(XKB_KEY_v);
    const auto control = evdev(XKB_KEY_Control_L);
    if (v.empty() || control.empty()) return std::nullopt;
    // The first match has the lowest keycode, as keysTyping walks the keycodes upward.
    std::vector<std::uint32_t> held{control.front()};
    if (shortcut == PasteShortcut::controlShiftV) {
        const auto shift = evdev(XKB_KEY_Shift_L);
        if (shift.empty()) return std::nullopt;
        held.push_back(shift.front());
    }
    std::vector<std::uint32_t> letGo;
    // A modifier may sit on several keys, so each gets a release; one the layout lacks adds
    // nothing.
    for (std::uint32_t keysym : modifiersLetGo)
        for (std::uint32_t code : evdev(keysym)) letGo.push_back(code);
    return sequence(letGo, held, v.front());
}

std::vector<Keystroke> pasteKeysyms(PasteShortcut shortcut) {
    std::vector<std::uint32_t> held{XKB_KEY_Control_L};
    if (shortcut == PasteShortcut::controlShiftV) held.push_back(XKB_KEY_Shift_L);
    // For controlShiftV this gives 14 strokes: eight releases, Control and Shift down, v down and
    // up, Shift and Control up.
    return sequence({std::begin(modifiersLetGo), std::end(modifiersLetGo)}, held, XKB_KEY_v);
}

}  // namespace vellumor::platform
