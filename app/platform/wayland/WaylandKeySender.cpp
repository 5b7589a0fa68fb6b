/*
 * Pastes by pressing Ctrl+V or Ctrl+Shift+V on a virtual keyboard. The seat's keyboard events feed
 * onKeymap and onGroup; keymap() picks the map to type with, and keysTyping searches it in the
 * active layout. sendPaste takes its key codes from the same map it uploads, which must stay so,
 * because the receiver reads the codes through the uploaded one. The virtual keyboard is made only
 * in the constructor, so sendPaste checks for it besides isTrusted().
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
#include <vector>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace vellumor::platform {
namespace {

WaylandKeySender* self(void* data) { return static_cast<WaylandKeySender*>(data); }

// Only the keymap and the active layout (the last number of the modifiers event) are used. The
// empty entries must stay, as libwayland aborts on a null one.
constexpr wl_keyboard_listener keyboardListener{
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        self(data)->onKeymap(format, fd, size);
    },
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {},
    [](void*, wl_keyboard*, std::uint32_t, wl_surface*) {},
    [](void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {},
    [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t group) {
        self(data)->onGroup(group);
    },
    [](void*, wl_keyboard*, std::int32_t, std::int32_t) {}};

// A keymap compiled from its text; null when the text is not a keymap.
xkb_keymap* compile(xkb_context* context, const std::string& text) {
    if (!context || text.empty()) return nullptr;
    return xkb_keymap_new_from_string(context, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
}

std::uint32_t nowMs() {
    using namespace std::chrono;
    // Wraps after about 49 days, which suits the protocol's 32-bit millisecond times: they have no
    // fixed starting point.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

WaylandKeySender::WaylandKeySender(WaylandConnection& connection)
    : connection_(connection), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // Null names ask xkbcommon for its default layout.
    if (context_) defaultKeymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (connection_.seat() && connection_.seatHasKeyboard()) {
        // Read only for its keymap: without the focus no keys arrive here.
        seatKeyboard_ = wl_seat_get_keyboard(connection_.seat());
        wl_keyboard_add_listener(seatKeyboard_, &keyboardListener, this);
        // Brings the seat's keymap in before keymap() is first asked below.
        connection_.roundtrip();
    }
    // One keyboard for the program's life, made before it is needed: applications drop
    // the first keys of a keyboard that has just appeared.
    if (isTrusted()) {
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(connection_.virtualKeyboard(),
                                                                            connection_.seat());
        // The protocol makes it an error to send keys from a virtual keyboard that has no keymap.
        if (xkb_keymap* map = keymap()) uploadKeymap(map);
        connection_.flush();
    }
}

WaylandKeySender::~WaylandKeySender() {
    if (keyboard_) zwp_virtual_keyboard_v1_destroy(keyboard_);
    if (seatKeyboard_) wl_keyboard_release(seatKeyboard_);
    connection_.flush();
    xkb_keymap_unref(seatKeymap_);
    xkb_keymap_unref(defaultKeymap_);
    xkb_context_unref(context_);
}

void WaylandKeySender::onKeymap(std::uint32_t format, int fd, std::uint32_t size) {
    // The descriptor is ours to close, and this does it on each return path. It points at the
    // parameter itself; the deleter frees no memory.
    std::unique_ptr<int, void (*)(int*)> closeAtEnd(&fd, [](int* f) { ::close(*f); });
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return;
    // The size normally includes a closing NUL, where strnlen stops; without one, it stays within
    // the mapping.
    std::string text(static_cast<const char*>(mapped), ::strnlen(static_cast<const char*>(mapped), size));
    ::munmap(mapped, size);
    if (text == seatKeymapText_) return;
    xkb_keymap* compiled = compile(context_, text);
    if (!compiled) return;
    // The old keymap goes only once the new one has compiled, so an unusable text leaves the last
    // good one in place.
    xkb_keymap_unref(seatKeymap_);
    seatKeymap_ = compiled;
    seatKeymapText_ = std::move(text);
}

std::vector<std::uint32_t> WaylandKeySender::keysTyping(xkb_keymap* map, std::uint32_t keysym) const {
    std::vector<std::uint32_t> keys;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(map);
    // The group comes from the seat and may not exist in this map: group 2 in a map with one
    // layout falls back to layout 0.
    const xkb_layout_index_t layout = group_ < layouts ? group_ : 0;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(map); key <= xkb_keymap_max_keycode(map); ++key) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(map, key, layout, 0, &symbols);
        for (int i = 0; i < count; ++i)
            if (symbols[i] == keysym) keys.push_back(key);
    }
    return keys;
}

xkb_keymap* WaylandKeySender::keymap() {
    // Picks up a keymap or layout change that has arrived, even when no event loop runs. It can
    // also free the seat keymap an earlier call returned, so use the result at once and do not
    // store it.
    connection_.dispatchArrived();
    // A tool that uploaded a keymap of only its own keys leaves the seat with one that
    // cannot paste; the full default layout serves better then.
    if (seatKeymap_ && !keysTyping(seatKeymap_, XKB_KEY_v).empty()) return seatKeymap_;
    return defaultKeymap_;
}

bool WaylandKeySender::isTrusted() { return connection_.virtualKeyboard() && connection_.seat(); }

// Takes the lowest code when several keys type the character, so the result does not depend on the
// order of the keys. None when no key types it without modifiers.
std::optional<std::uint32_t> WaylandKeySender::keyCode(char32_t character) {
    xkb_keymap* map = keymap();
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
    if (!map || keysym == XKB_KEY_NoSymbol) return std::nullopt;
    std::optional<std::uint32_t> lowest;
    for (std::uint32_t key : keysTyping(map, keysym)) {
        // The subtraction below is unsigned and would wrap round to a huge number.
        if (key < KeyPositions::x11KeycodeOffset) continue;
        const auto code = KeyPositions::keyCode(key - KeyPositions::x11KeycodeOffset);
        if (code && (!lowest || *code < *lowest)) lowest = code;
    }
    return lowest;
}

bool WaylandKeySender::uploadKeymap(xkb_keymap* map) {
    // xkbcommon allocates the text with malloc, hence free.
    std::unique_ptr<char, decltype(&std::free)> text(xkb_keymap_get_as_string(map, XKB_KEYMAP_FORMAT_TEXT_V1), &std::free);
    if (!text) return false;
    // The virtual keyboard already has this keymap, so nothing is sent.
    if (text.get() == uploadedText_) return true;
    // The closing NUL is sent too: a text of 100 bytes uploads 101.
    const std::size_t size = std::strlen(text.get()) + 1;
    const int fd = ::memfd_create("vellumor-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    const bool written = ::write(fd, text.get(), size) == static_cast<ssize_t>(size);
    // libwayland duplicates the descriptor when it queues the request, so ours can be closed right
    // after.
    if (written) zwp_virtual_keyboard_v1_keymap(keyboard_, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, static_cast<std::uint32_t>(size));
    ::close(fd);
    // Left unchanged on failure, so the next paste uploads again.
    if (written) uploadedText_ = text.get();
    return written;
}

void WaylandKeySender::sendPaste(PasteShortcut shortcut) {
    if (!isTrusted()) return;
    xkb_keymap* map = keymap();
    if (!map) return;
    const bool withShift = shortcut == PasteShortcut::controlShiftV;
    const auto v = keysTyping(map, XKB_KEY_v);
    const auto control = keysTyping(map, XKB_KEY_Control_L);
    const auto shift = keysTyping(map, XKB_KEY_Shift_L);
    const xkb_mod_index_t controlIndex = xkb_keymap_mod_get_index(map, XKB_MOD_NAME_CTRL);
    const xkb_mod_index_t shiftIndex = xkb_keymap_mod_get_index(map, XKB_MOD_NAME_SHIFT);
    if (v.empty() || control.empty() || controlIndex == XKB_MOD_INVALID) return;
    if (withShift && (shift.empty() || shiftIndex == XKB_MOD_INVALID)) return;
    // Everything that can fail is checked before the first key event, so no return leaves Control
    // pressed.
    if (!keyboard_ || !uploadKeymap(map)) return;

    // Evdev codes: xkb numbers keys from 8. Modifiers held on the user's own keyboard do
    // not reach these keys, which come from a keyboard of their own.
    const std::uint32_t vKey = v.front() - KeyPositions::x11KeycodeOffset;
    const std::uint32_t controlKey = control.front() - KeyPositions::x11KeycodeOffset;
    // The index is a bit position. With Shift at 0 and Control at 2, as is usual, the mask is 4
    // for Ctrl+V and 5 for Ctrl+Shift+V.
    const std::uint32_t controlMask = 1u << controlIndex;
    const std::uint32_t heldMask = withShift ? controlMask | (1u << shiftIndex) : controlMask;
    auto key = [&](std::uint32_t code, bool down) {
        zwp_virtual_keyboard_v1_key(keyboard_, nowMs(), code,
                                    down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    };
    // Selects the user's layout and clears the modifiers before the first key.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, group_);
    key(controlKey, true);
    if (withShift) key(shift.front() - KeyPositions::x11KeycodeOffset, true);
    // Stated before "v" goes down, so that it arrives as a shortcut and not as a letter.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, heldMask, 0, 0, group_);
    key(vKey, true);
    key(vKey, false);
    if (withShift) key(shift.front() - KeyPositions::x11KeycodeOffset, false);
    key(controlKey, false);
    // Without this the virtual keyboard would still report Control as held after its key is up.
    zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, group_);
    connection_.flush();
}

}  // namespace vellumor::platform
