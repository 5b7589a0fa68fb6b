// A clipboard owner on a wlroots compositor that needs no window: it sets the selection
// through the data-control protocol with the given types and values, and tells on
// standard output what happens to it, so tests can prove what was read:
//   ready          the selection is ours
//   send TYPE      a client asked for TYPE, and was given its value
//   cancelled      another client took the selection
// Runs until SIGTERM, or until the selection is taken with --exit-when-replaced. With
// --silent it writes nothing when asked and keeps the pipe open, as an owner that hangs;
// with --primary it owns the mouse selection instead of the clipboard.
//
// Usage: wl_owner [--exit-when-replaced] [--silent] [--primary] TYPE VALUE [TYPE VALUE ...]
#include <unistd.h>
#include <wayland-client.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace {

struct Owner {
    wl_seat* seat = nullptr;
    zwlr_data_control_manager_v1* manager = nullptr;
    std::map<std::string, std::string> values;
    bool exitWhenReplaced = false;
    bool silent = false;
    bool primary = false;  // the mouse selection rather than the clipboard
    std::vector<int> heldOpen;
    bool done = false;
};

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* owner = static_cast<Owner*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !owner->seat)
        owner->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        owner->manager = static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, owner->primary ? 2 : 1));
}
void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registryListener{onGlobal, onGlobalRemove};

// A reader that goes away early gets what was written so far; that is its business.
void onSend(void* data, zwlr_data_control_source_v1*, const char* type, std::int32_t fd) {
    auto* owner = static_cast<Owner*>(data);
    if (owner->silent) {
        owner->heldOpen.push_back(fd);
        say(std::string("send ") + type);
        return;
    }
    const auto& values = owner->values;
    const auto value = values.find(type);
    if (value != values.end()) {
        const char* bytes = value->second.data();
        std::size_t left = value->second.size();
        while (left > 0) {
            const ssize_t written = write(fd, bytes, left);
            if (written <= 0) break;
            bytes += written;
            left -= static_cast<std::size_t>(written);
        }
    }
    close(fd);
    say(std::string("send ") + type);
}

void onCancelled(void* data, zwlr_data_control_source_v1* source) {
    auto* owner = static_cast<Owner*>(data);
    zwlr_data_control_source_v1_destroy(source);
    say("cancelled");
    if (owner->exitWhenReplaced) owner->done = true;
}
const zwlr_data_control_source_v1_listener sourceListener{onSend, onCancelled};

// The device announces every selection, ours included; offers are not read here.
void onDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void onSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    if (offer) zwlr_data_control_offer_v1_destroy(offer);
}
void onFinished(void* data, zwlr_data_control_device_v1*) { static_cast<Owner*>(data)->done = true; }
void onPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer) {
    if (offer) zwlr_data_control_offer_v1_destroy(offer);
}
const zwlr_data_control_device_v1_listener deviceListener{onDataOffer, onSelection, onFinished, onPrimarySelection};

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    Owner owner;
    int first = 1;
    for (; first < argc && std::strncmp(argv[first], "--", 2) == 0; ++first) {
        if (std::strcmp(argv[first], "--exit-when-replaced") == 0) owner.exitWhenReplaced = true;
        else if (std::strcmp(argv[first], "--silent") == 0) owner.silent = true;
        else if (std::strcmp(argv[first], "--primary") == 0) owner.primary = true;
        else break;
    }
    if (argc <= first || (argc - first) % 2 != 0) {
        std::fprintf(stderr, "usage: %s [--exit-when-replaced] [--silent] [--primary] TYPE VALUE [TYPE VALUE ...]\n", argv[0]);
        return 2;
    }

    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "wl_owner: no compositor on WAYLAND_DISPLAY\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &owner);
    wl_display_roundtrip(display);
    if (!owner.seat || !owner.manager) {
        std::fprintf(stderr, "wl_owner: the compositor offers no seat or no data control\n");
        return 1;
    }

    zwlr_data_control_device_v1* device = zwlr_data_control_manager_v1_get_data_device(owner.manager, owner.seat);
    zwlr_data_control_device_v1_add_listener(device, &deviceListener, &owner);
    zwlr_data_control_source_v1* source = zwlr_data_control_manager_v1_create_data_source(owner.manager);
    zwlr_data_control_source_v1_add_listener(source, &sourceListener, &owner);
    for (int i = first; i + 1 < argc; i += 2) {
        owner.values[argv[i]] = argv[i + 1];
        zwlr_data_control_source_v1_offer(source, argv[i]);
    }
    if (owner.primary) zwlr_data_control_device_v1_set_primary_selection(device, source);
    else zwlr_data_control_device_v1_set_selection(device, source);
    if (wl_display_roundtrip(display) < 0) return 1;
    say("ready");

    while (!owner.done && wl_display_dispatch(display) >= 0) {
    }
    return 0;
}
