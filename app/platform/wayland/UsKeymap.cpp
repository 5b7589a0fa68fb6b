/*
 * Answers which keysym a key of the US layout types and, the other way round, which keys type a
 * keysym. Both directions read one shared keymap, and keysTyping simply asks keysym about each key
 * code in its range.
 */
#include "app/platform/wayland/UsKeymap.h"

#include <xkbcommon/xkbcommon.h>


namespace vellumor::platform::UsKeymap {
namespace {

// Loaded once, on first use; never freed, as it lasts as long as the program.
xkb_keymap* usKeymap() {
    // A failed load is kept as well: later calls get null again without another try.
    static xkb_keymap* keymap = [] {
        xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
        if (!context) return static_cast<xkb_keymap*>(nullptr);
        const xkb_rule_names names{nullptr, nullptr, "us", nullptr, nullptr};
        xkb_keymap* made = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
        // The keymap holds its own reference to the context.
        xkb_context_unref(context);
        return made;
    }();
    return keymap;
}

}  // namespace

std::optional<std::uint32_t> keysym(std::uint32_t x11Keycode, int level) {
    xkb_keymap* keymap = usKeymap();
    if (!keymap) return std::nullopt;
    const xkb_keysym_t* symbols = nullptr;
    int count = xkb_keymap_key_get_syms_by_level(keymap, x11Keycode, 0, static_cast<xkb_level_index_t>(level), &symbols);
    if (count < 1 || symbols[0] == XKB_KEY_NoSymbol) return std::nullopt;
    return symbols[0];
}

std::vector<Typing> keysTyping(std::uint32_t wanted) {
    std::vector<Typing> found;
    xkb_keymap* keymap = usKeymap();
    if (!keymap || wanted == XKB_KEY_NoSymbol) return found;
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        for (int level : {0, 1}) {
            if (keysym(code, level) != wanted) continue;
            found.push_back({code, level});
            // Lists a key once, at its lowest matching level. XKB_KEY_A misses at level 0 of the A
            // key, which types "a" there, and is found at level 1.
            break;
        }
    }
    return found;
}

}  // namespace vellumor::platform::UsKeymap
