/*
 * Keeps the seat's current keymap and layout group, and finds which keys type a given symbol in
 * them. The Wayland keyboard listener feeds onKeymap and onGroup; keymap() first takes in what has
 * arrived, then picks the seat's keymap or the default one. keyCode() and the paste code look
 * their keys up in that choice through keysTyping().
 */
#include "app/platform/wayland/SeatKeymap.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstring>
#include <memory>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/WaylandConnection.h"

namespace vellumor::platform {
namespace {

SeatKeymap* self(void* data) { return static_cast<SeatKeymap*>(data); }

// The events not needed here still get empty handlers, because libwayland does not accept a null
// entry for an event that arrives.
constexpr wl_keyboard_listener keyboardListener{
    [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
        // The descriptor now belongs to this program; onKeymap closes it.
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

}  // namespace

SeatKeymap::SeatKeymap(WaylandConnection& connection)
    : connection_(connection), context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
    // With null names xkbcommon takes its default rules, model and layout.
    if (context_) defaultKeymap_ = xkb_keymap_new_from_names(context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (connection_.seat() && connection_.seatHasKeyboard()) {
        // Read only for its keymap: without the focus no keys arrive here.
        seatKeyboard_ = wl_seat_get_keyboard(connection_.seat());
        // The listener has to be in place before the roundtrip, or the keymap sent for the new
        // keyboard would be missed.
        wl_keyboard_add_listener(seatKeyboard_, &keyboardListener, this);
        connection_.roundtrip();
    }
}

SeatKeymap::~SeatKeymap() {
    if (seatKeyboard_) wl_keyboard_release(seatKeyboard_);
    // Sends the release out now rather than with some later request. The unrefs below accept null.
    connection_.flush();
    xkb_keymap_unref(seatKeymap_);
    xkb_keymap_unref(defaultKeymap_);
    xkb_context_unref(context_);
}

void SeatKeymap::onKeymap(std::uint32_t format, int fd, std::uint32_t size) {
    // Closes the descriptor on every return below, also for a format that is not used.
    std::unique_ptr<int, void (*)(int*)> closeAtEnd(&fd, [](int* f) { ::close(*f); });
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || size == 0) return;
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return;
    // The text is copied out before unmapping, and strnlen stops at size if the terminating zero
    // is missing.
    std::string text(static_cast<const char*>(mapped), ::strnlen(static_cast<const char*>(mapped), size));
    ::munmap(mapped, size);
    if (text == seatKeymapText_) return;
    // A text that does not compile leaves the previous keymap and its text in place.
    xkb_keymap* compiled = compile(context_, text);
    if (!compiled) return;
    // A pointer that keymap() returned earlier may dangle from here on, so callers must not keep
    // one across a dispatch.
    xkb_keymap_unref(seatKeymap_);
    seatKeymap_ = compiled;
    seatKeymapText_ = std::move(text);
}

// `map` must not be null. Only level 0, the symbols typed without modifiers, is searched, so on a
// usual layout "v" is found but "V" is not. The keys come in ascending xkb keycodes.
std::vector<std::uint32_t> SeatKeymap::keysTyping(xkb_keymap* map, std::uint32_t keysym) const {
    std::vector<std::uint32_t> keys;
    const xkb_layout_index_t layouts = xkb_keymap_num_layouts(map);
    // The group may have been set for another map: group 2 in a map of two layouts falls back to
    // layout 0.
    const xkb_layout_index_t layout = group_ < layouts ? group_ : 0;
    for (xkb_keycode_t key = xkb_keymap_min_keycode(map); key <= xkb_keymap_max_keycode(map); ++key) {
        const xkb_keysym_t* symbols = nullptr;
        const int count = xkb_keymap_key_get_syms_by_level(map, key, layout, 0, &symbols);
        for (int i = 0; i < count; ++i)
            if (symbols[i] == keysym) keys.push_back(key);
    }
    return keys;
}

xkb_keymap* SeatKeymap::keymap() {
    // Takes in waiting keymap and group events first, so a layout switched since the last call
    // counts.
    connection_.dispatchArrived();
    // A tool that uploaded a keymap of only its own keys leaves the seat with one that
    // cannot paste; the full default layout serves better then.
    if (seatKeymap_ && !keysTyping(seatKeymap_, XKB_KEY_v).empty()) return seatKeymap_;
    // Null when the default did not compile, so callers have to check.
    return defaultKeymap_;
}

std::optional<std::uint32_t> SeatKeymap::keyCode(char32_t character) {
    xkb_keymap* map = keymap();
    const xkb_keysym_t keysym = xkb_utf32_to_keysym(character);
    // Checked before keysTyping, which hands the map straight to xkbcommon.
    if (!map || keysym == XKB_KEY_NoSymbol) return std::nullopt;
    std::optional<std::uint32_t> lowest;
    for (std::uint32_t key : keysTyping(map, keysym)) {
        if (key < KeyPositions::x11KeycodeOffset) continue;
        const auto code = KeyPositions::keyCode(key - KeyPositions::x11KeycodeOffset);
        // When several keys type the character the smallest code wins: of 30 and 12 the answer is
        // 12. A key KeyPositions has no code for is passed over.
        if (code && (!lowest || *code < *lowest)) lowest = code;
    }
    return lowest;
}

}  // namespace vellumor::platform
