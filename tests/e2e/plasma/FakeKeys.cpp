// A keyboard for tests on KWin: KWin's fake input, which KWin offers only to a program
// whose desktop entry asks for it, typing the keys it is told until standard input ends.
//
// Commands, one a line, each answered "done" once KWin has handled it:
//   key 28          one key by its evdev code, pressed and released
//   key 29+47       a combination: the keys pressed in order, released in reverse
//   down 56         a key pressed and held
//   up 56           a held key let go of
// Prints "ready" once KWin offers fake input, or "refused" and exits when it does not.
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "fake-input-client-protocol.h"

namespace {

org_kde_kwin_fake_input* fakeInput = nullptr;

void onGlobal(void*, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0 && version >= 4)
        fakeInput = static_cast<org_kde_kwin_fake_input*>(
            wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

void say(const char* text) {
    std::puts(text);
    std::fflush(stdout);
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (!display) return 1;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, nullptr);
    wl_display_roundtrip(display);
    if (!fakeInput) {
        say("refused");
        wl_registry_destroy(registry);
        wl_display_disconnect(display);
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fakeInput, "Vellumor tests", "Types keys for a test");
    wl_display_roundtrip(display);
    say("ready");

    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command, keys;
        words >> command >> keys;
        std::vector<std::uint32_t> codes;
        std::istringstream parts(keys);
        for (std::string part; std::getline(parts, part, '+');) codes.push_back(std::stoul(part));
        if ((command != "key" && command != "down" && command != "up") || codes.empty()) {
            say("error");
            continue;
        }
        if (command != "up")
            for (std::uint32_t code : codes) org_kde_kwin_fake_input_keyboard_key(fakeInput, code, WL_KEYBOARD_KEY_STATE_PRESSED);
        if (command != "down")
            for (auto code = codes.rbegin(); code != codes.rend(); ++code)
                org_kde_kwin_fake_input_keyboard_key(fakeInput, *code, WL_KEYBOARD_KEY_STATE_RELEASED);
        if (wl_display_roundtrip(display) < 0) break;
        say("done");
    }
    org_kde_kwin_fake_input_destroy(fakeInput);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
