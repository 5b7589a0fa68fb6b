/*
 * Finds the modifier bits that left Alt, left Super and Num Lock sit on, by matching each keysym's
 * keycodes against the server's modifier table. The result is a snapshot: after a remapping,
 * read() has to be called again.
 */
#include "app/platform/x11/ModifierMasks.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace vellumor::platform {
namespace {

// xcb hands out malloc'd memory, which must go back through free, not delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// The mask of the first modifier that holds a key producing `keysym`, or `fallback`.
std::uint16_t maskOf(xcb_connection_t* c, xcb_key_symbols_t* symbols,
                     xcb_get_modifier_mapping_reply_t* mapping, xcb_keysym_t keysym,
                     std::uint16_t fallback) {
    std::unique_ptr<xcb_keycode_t, FreeDeleter> codes(xcb_key_symbols_get_keycode(symbols, keysym));
    if (!codes || !mapping) return fallback;
    // One flat table of eight rows, `perModifier` keycodes each. With 4 per row, a match at index
    // 17 is row 4, giving 1 << 4 = 16, the Mod2 bit.
    const xcb_keycode_t* keys = xcb_get_modifier_mapping_keycodes(mapping);
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier)
        for (int i = 0; i < perModifier; ++i) {
            xcb_keycode_t key = keys[modifier * perModifier + i];
            // Zero fills the unused places in a row.
            if (key == 0) continue;
            for (const xcb_keycode_t* code = codes.get(); *code != XCB_NO_SYMBOL; ++code)
                if (*code == key) return static_cast<std::uint16_t>(1u << modifier);
        }
    (void)c;
    return fallback;
}

}  // namespace

ModifierMasks ModifierMasks::read(xcb_connection_t* connection) {
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(connection);
    std::unique_ptr<xcb_get_modifier_mapping_reply_t, FreeDeleter> mapping(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    // The order must follow the fields' declaration: alt, super, numLock.
    ModifierMasks masks{
        maskOf(connection, symbols, mapping.get(), XK_Alt_L, XCB_MOD_MASK_1),
        maskOf(connection, symbols, mapping.get(), XK_Super_L, XCB_MOD_MASK_4),
        maskOf(connection, symbols, mapping.get(), XK_Num_Lock, XCB_MOD_MASK_2),
    };
    xcb_key_symbols_free(symbols);
    return masks;
}

}  // namespace vellumor::platform
