#include "app/platform/wayland/KWinFakeInputKeySender.h"

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <vector>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "fake-input-client-protocol.h"

namespace vellumor::platform {

KWinFakeInputKeySender::KWinFakeInputKeySender(WaylandConnection& connection)
    : connection_(connection), keymap_(connection) {
    // KWin 5 and 6 accept the keys of a device that has introduced itself; neither asks
    // the user about it.
    if (auto* fakeInput = connection_.fakeInput()) {
        org_kde_kwin_fake_input_authenticate(fakeInput, "Vellumor", "Pastes the entry picked from the clipboard history");
        connection_.flush();
    }
}

bool KWinFakeInputKeySender::isTrusted() { return connection_.fakeInput() != nullptr; }

void KWinFakeInputKeySender::sendPaste(PasteShortcut shortcut) {
    if (!isTrusted()) return;
    xkb_keymap* map = keymap_.keymap();
    if (!map) return;
    // The first key that types each, as an evdev code: xkb numbers keys from 8.
    auto evdev = [&](std::uint32_t keysym) -> std::optional<std::uint32_t> {
        for (std::uint32_t key : keymap_.keysTyping(map, keysym))
            if (key >= KeyPositions::x11KeycodeOffset) return key - KeyPositions::x11KeycodeOffset;
        return std::nullopt;
    };
    std::vector<std::uint32_t> held;
    const auto v = evdev(XKB_KEY_v);
    const auto control = evdev(XKB_KEY_Control_L);
    if (!v || !control) return;
    held.push_back(*control);
    if (shortcut == PasteShortcut::controlShiftV) {
        const auto shift = evdev(XKB_KEY_Shift_L);
        if (!shift) return;
        held.push_back(*shift);
    }
    auto* fakeInput = connection_.fakeInput();
    auto key = [&](std::uint32_t code, bool down) {
        org_kde_kwin_fake_input_keyboard_key(fakeInput, code,
                                             down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    // KWin's keyboard takes the modifiers from the keys held, on any keyboard: one the user
    // still holds (Alt, from Alt+Enter) would join the shortcut. It is let go of first;
    // KWin passes on no release of a key that is not down.
    for (std::uint32_t keysym : {XKB_KEY_Alt_L, XKB_KEY_Alt_R, XKB_KEY_Shift_L, XKB_KEY_Shift_R, XKB_KEY_Super_L,
                                 XKB_KEY_Super_R, XKB_KEY_ISO_Level3_Shift, XKB_KEY_Control_R})
        for (std::uint32_t code : keymap_.keysTyping(map, keysym))
            if (code >= KeyPositions::x11KeycodeOffset) key(code - KeyPositions::x11KeycodeOffset, false);
    for (std::uint32_t code : held) key(code, true);
    key(*v, true);
    key(*v, false);
    for (auto code = held.rbegin(); code != held.rend(); ++code) key(*code, false);
    connection_.flush();
}

}  // namespace vellumor::platform
