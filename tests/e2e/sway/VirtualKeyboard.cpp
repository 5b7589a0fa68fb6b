// A keyboard for tests on a wlroots compositor: one virtual keyboard with the full US
// keymap, alive until standard input ends, typing what it is told. A keyboard made for a
// single injection loses its first keys in Qt clients, and a keymap of only the keys
// typed would change the seat's keymap for every client, so neither is done here.
//
// Commands, one a line; each is answered "done" once the compositor has handled it
// (or "error" and the command when a key is not on the keyboard):
//   key super+shift+v   a combination: modifiers held, the key pressed and released
//   key Return          one key, by its keysym name
//   type some text      characters, with Shift where the layout needs it
// Prints "ready" once the keymap is in place.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace {

struct Globals {
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// Where a keysym is on the keyboard: its key, and whether Shift reaches it.
struct Position {
    xkb_keycode_t key;
    bool shifted;
};

// Names that tests write for the modifier keys.
const std::map<std::string, std::string> modifierNames{
    {"super", "Super_L"}, {"logo", "Super_L"}, {"shift", "Shift_L"},
    {"ctrl", "Control_L"}, {"control", "Control_L"}, {"alt", "Alt_L"}};

class Keyboard {
public:
    Keyboard(zwp_virtual_keyboard_v1* keyboard, xkb_keymap* keymap)
        : keyboard_(keyboard), state_(xkb_state_new(keymap)) {
        // The first position of each keysym, in the first two levels of the first layout.
        for (xkb_keycode_t key = xkb_keymap_min_keycode(keymap); key <= xkb_keymap_max_keycode(keymap); ++key)
            for (xkb_level_index_t level = 0; level < 2; ++level) {
                const xkb_keysym_t* syms = nullptr;
                const int count = xkb_keymap_key_get_syms_by_level(keymap, key, 0, level, &syms);
                for (int i = 0; i < count; ++i) positions_.try_emplace(syms[i], Position{key, level == 1});
            }
    }
    ~Keyboard() { xkb_state_unref(state_); }

    // "super+shift+v", "Return", "ctrl+BackSpace".
    bool combination(const std::string& text) {
        std::vector<std::string> parts;
        std::stringstream stream(text);
        for (std::string part; std::getline(stream, part, '+');) parts.push_back(part);
        if (parts.empty()) return false;
        std::vector<xkb_keycode_t> held;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            const auto name = modifierNames.find(parts[i]);
            const auto position = find(name != modifierNames.end() ? name->second : parts[i]);
            if (!position) return false;
            held.push_back(position->key);
        }
        const auto position = find(parts.back());
        if (!position) return false;
        for (xkb_keycode_t key : held) press(key);
        tap(position->key);
        for (auto key = held.rbegin(); key != held.rend(); ++key) release(*key);
        return true;
    }

    bool type(const std::string& text) {
        const auto shift = find("Shift_L");
        for (const char c : text) {
            const auto position = positions_.find(xkb_utf32_to_keysym(static_cast<unsigned char>(c)));
            if (position == positions_.end() || !shift) return false;
            if (position->second.shifted) press(shift->key);
            tap(position->second.key);
            if (position->second.shifted) release(shift->key);
        }
        return true;
    }

private:
    std::optional<Position> find(const std::string& name) const {
        xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
        if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
        const auto position = positions_.find(sym);
        if (position == positions_.end()) return std::nullopt;
        return position->second;
    }
    void tap(xkb_keycode_t key) {
        press(key);
        release(key);
    }
    void press(xkb_keycode_t key) { send(key, XKB_KEY_DOWN, WL_KEYBOARD_KEY_STATE_PRESSED); }
    void release(xkb_keycode_t key) { send(key, XKB_KEY_UP, WL_KEYBOARD_KEY_STATE_RELEASED); }

    // The key, then the modifier state it leaves, as a real keyboard reports both.
    void send(xkb_keycode_t key, xkb_key_direction direction, std::uint32_t state) {
        zwp_virtual_keyboard_v1_key(keyboard_, now(), key - 8, state);
        xkb_state_update_key(state_, key, direction);
        zwp_virtual_keyboard_v1_modifiers(keyboard_, xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                                          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                                          xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    static std::uint32_t now() {
        using namespace std::chrono;
        return static_cast<std::uint32_t>(
            duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }

    zwp_virtual_keyboard_v1* keyboard_;
    xkb_state* state_;
    std::map<xkb_keysym_t, Position> positions_;
};

// The keymap as the compositor takes it: text in a file it can map.
int keymapFile(const std::string& text) {
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0) return -1;
    const char* data = text.c_str();
    std::size_t left = text.size() + 1;  // with its terminating NUL
    while (left > 0) {
        const ssize_t written = write(fd, data, left);
        if (written <= 0) {
            close(fd);
            return -1;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return fd;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual_keyboard: no compositor on WAYLAND_DISPLAY\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    wl_display_roundtrip(display);
    if (!globals.seat || !globals.manager) {
        std::fprintf(stderr, "virtual_keyboard: the compositor offers no seat or no virtual keyboards\n");
        return 1;
    }

    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{nullptr, "pc105", "us", nullptr, nullptr};
    xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (!keymap) {
        std::fprintf(stderr, "virtual_keyboard: no US keymap\n");
        return 1;
    }
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    const std::string keymapText(text);
    std::free(text);
    const int fd = keymapFile(keymapText);
    if (fd < 0) return 1;

    zwp_virtual_keyboard_v1* device =
        zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.manager, globals.seat);
    zwp_virtual_keyboard_v1_keymap(device, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, keymapText.size() + 1);
    close(fd);
    if (wl_display_roundtrip(display) < 0) return 1;
    Keyboard keyboard(device, keymap);
    std::cout << "ready" << std::endl;

    for (std::string line; std::getline(std::cin, line);) {
        const auto space = line.find(' ');
        const std::string command = line.substr(0, space);
        const std::string argument = space == std::string::npos ? "" : line.substr(space + 1);
        bool typed = false;
        if (command == "key") typed = keyboard.combination(argument);
        else if (command == "type") typed = keyboard.type(argument);
        if (wl_display_roundtrip(display) < 0) return 1;
        std::cout << (typed ? "done" : "error cannot " + command) << std::endl;
    }

    zwp_virtual_keyboard_v1_destroy(device);
    wl_display_roundtrip(display);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    wl_display_disconnect(display);
    return 0;
}
