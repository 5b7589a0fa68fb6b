/*
 * Types a paste shortcut on a virtual keyboard made once in the constructor. sendPaste finds the
 * keys for v, Control and, if wanted, Shift in the seat's current keymap, uploads that keymap when
 * its text has changed, then queues the key and modifier requests and flushes them together. Its
 * checks all come before the first key request, so when one fails it calls tellNotTyped with no
 * key left pressed.
 */
#include "app/platform/wayland/WaylandKeySender.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>
#include <cstdlib>
#include <memory>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace vellumor::platform {
namespace {

// Cut to 32 bits, so the value wraps to zero about every 49.7 days.
std::uint32_t nowMs() {
    using namespace std::chrono;
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

WaylandKeySender::WaylandKeySender(WaylandConnection& connection) : connection_(connection), keymap_(connection) {
    // One keyboard for the program's life, made before it is needed: applications drop
    // the first keys of a keyboard that has just appeared.
    if (isTrusted()) {
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_.virtualKeyboard(),
                                                                            connection_.seat());
        // The keymap may still be null here; sendPaste asks for it again and uploads it then.
        if (xkb_keymap* map = keymap_.keymap()) uploadKeymap(map);
        connection_.flush();
    }
}

WaylandKeySender::~WaylandKeySender() {
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    connection_.flush();
}

bool WaylandKeySender::isTrusted() { return connection_.virtualKeyboard() && connection_.seat(); }

bool WaylandKeySender::uploadKeymap(xkb_keymap* map) {
    std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(map, XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    if (!text) return false;
    // The compositor already has this very keymap, so repeated pastes upload nothing.
    if (text.get() == uploadedText_) return true;
    // The size includes the terminating zero.
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = ::memfd_create("vellumor-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.get(), size) == static_cast<ssize_t>(size);
    // libwayland duplicates the descriptor while queuing the request, so ours can be closed at
    // once.
    if (written) zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    ::close(fd);
    // Remembered only once sent, so a failed upload is tried again at the next paste.
    if (written) uploadedText_ = text.get();
    return written;
}

void WaylandKeySender::sendPaste(PasteShortcut shortcut) {
    if (!isTrusted()) return tellNotTyped();
    xkb_keymap* map = keymap_.keymap();
    if (!map) return tellNotTyped();
    const bool withShift = shortcut == PasteShortcut::controlShiftV;
    const auto v = keymap_.keysTyping(map, XKB_KEY_v);
    const auto control = keymap_.keysTyping(map, XKB_KEY_Control_L);
    const auto shift = keymap_.keysTyping(map, XKB_KEY_Shift_L);
    const xkb_mod_index_t controlIndex = xkb_keymap_mod_get_index(map, XKB_MOD_NAME_CTRL);
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(map, XKB_MOD_NAME_SHIFT);
    if (v.empty() || control.empty() || controlIndex == XKB_MOD_INVALID) return tellNotTyped();
    if (withShift && (shift.empty() || shiftIndex == XKB_MOD_INVALID)) return tellNotTyped();
    // Checks keyboard_ first, because uploadKeymap uses it unchecked.
    if (!keyboard_ || !uploadKeymap(map)) return tellNotTyped();

    // Evdev codes: xkb numbers keys from 8. Modifiers held on the user's own keyboard do
    // not reach these keys, which come from a keyboard of their own.
    const std::uint32_t vKey = v.front() - KeyPositions::x11KeycodeOffset;
    const std::uint32_t controlKey = control.front() - KeyPositions::x11KeycodeOffset;
    const std::uint32_t controlMask = 1u << controlIndex;
    // With Control at index 2 and Shift at index 0, Ctrl+V holds 4 and Ctrl+Shift+V holds 4 | 1 =
    // 5.
    const std::uint32_t heldMask = withShift ? controlMask | (1u << shiftIndex) : controlMask;
    auto key = [&](std::uint32_t code, bool down) {
        zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), code,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    // Starts with no modifier held and selects the user's layout group.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, keymap_.group());
    key(controlKey, true);
    if (withShift) key(shift.front() - KeyPositions::x11KeycodeOffset, true);
    // Modifier state has a request of its own in this protocol, so it is sent before v goes down
    // for the application to see a shortcut and not a plain letter.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, heldMask, 0, 0, keymap_.group());
    key(vKey, true);
    key(vKey, false);
    if (withShift) key(shift.front() - KeyPositions::x11KeycodeOffset, false);
    key(controlKey, false);
    // Clears the mask again, so that the keyboard is not left with Control held.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, keymap_.group());
    connection_.flush();
}

}  // namespace vellumor::platform
