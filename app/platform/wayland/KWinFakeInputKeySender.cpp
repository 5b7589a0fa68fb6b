/*
 * Sends the paste shortcut to KWin as fake key presses and releases. The constructor introduces
 * the program once; each sendPaste then looks up the keycodes through the seat's keymap and queues
 * them on the Wayland connection.
 */
#include "app/platform/wayland/KWinFakeInputKeySender.h"

#include <wayland-client.h>

#include "app/platform/wayland/PasteKeystrokes.h"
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
    if (!isTrusted()) return tellNotTyped();
    // The whole sequence is worked out before the first key is sent, so a failed lookup cannot
    // leave a modifier held down.
    const auto keys = pasteKeycodes(keymap_, shortcut);
    if (!keys) return tellNotTyped();
    auto* fakeInput = connection_.fakeInput();
    for (const Keystroke& key : *keys)
        org_kde_kwin_fake_input_keyboard_key(fakeInput, key.key,
                                             key.down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // Requests may sit in the client's buffer until flushed; without this the paste could come
    // late.
    connection_.flush();
}

}  // namespace vellumor::platform
