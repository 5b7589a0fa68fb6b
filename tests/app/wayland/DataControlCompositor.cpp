// A compositor for tests, and nothing more: one seat with no devices, and the standard
// data-control protocol (ext_data_control_manager_v1), as niri offers it. With
// --also-wlr it lists wlroots' own protocol first as well, served by the same code (the
// two are the same on the wire). It plays the other applications of a session, told on
// standard input, and tells on standard output what its clients did:
//
//   copy TYPE VALUE [TYPE VALUE ...]          another application copies (the clipboard)
//   select TYPE VALUE [TYPE VALUE ...]        another application selects (the primary)
//   paste TYPE / paste-primary TYPE           another application pastes: "pasted VALUE"
//   ready                                     the socket is up
//   bound INTERFACE                           a client bound a data-control manager
//   send TYPE                                 a client asked for TYPE of a copy made here
//   selection TYPE,TYPE / primary TYPE,TYPE   a client set a selection with these types
//
// Values are one word each; "-" stands for an empty value.
//
// With --fake-input it offers KWin's fake input as well, as KWin does to a program its
// desktop entry allows:
//
//   key CODE STATE                            a client typed an evdev key (1 down, 0 up)
//   withdraw-fake-input                       the global goes, as when KWin takes it back
//
// Usage: data_control_compositor SOCKET [--also-wlr] [--fake-input]
#include <fcntl.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ext-data-control-v1-server-protocol.h"
#include "fake-input-server-protocol.h"
#include "wlr-data-control-unstable-v1-server-protocol.h"

namespace {

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// What one selection offers: a client's source, or values held here.
struct Selection {
    std::vector<std::string> types;
    wl_resource* source = nullptr;  // null: the values below
    std::map<std::string, std::string> values;
};

struct Compositor {
    wl_display* display = nullptr;
    std::vector<wl_resource*> devices;
    Selection clipboard, primary;
};
Compositor compositor;

std::string joined(const std::vector<std::string>& types) {
    std::string out;
    for (const auto& type : types) out += (out.empty() ? "" : ",") + type;
    return out;
}

// The types a client's source has offered so far.
std::map<wl_resource*, std::vector<std::string>> sourceTypes;

void offerTo(wl_resource* device, const Selection& selection, bool isPrimary);

void announce(bool isPrimary) {
    for (wl_resource* device : compositor.devices) offerTo(device, isPrimary ? compositor.primary : compositor.clipboard, isPrimary);
}

void replace(Selection& slot, Selection next, bool isPrimary) {
    if (slot.source && slot.source != next.source) ext_data_control_source_v1_send_cancelled(slot.source);
    slot = std::move(next);
    announce(isPrimary);
}

// ---- offers
struct OfferData {
    bool isPrimary;
};

void offerReceive(wl_client*, wl_resource* offer, const char* mimeType, int32_t fd) {
    const auto* data = static_cast<OfferData*>(wl_resource_get_user_data(offer));
    const Selection& selection = data->isPrimary ? compositor.primary : compositor.clipboard;
    if (selection.source) {
        ext_data_control_source_v1_send_send(selection.source, mimeType, fd);
    } else if (auto it = selection.values.find(mimeType); it != selection.values.end()) {
        say(std::string("send ") + mimeType);
        [[maybe_unused]] auto written = ::write(fd, it->second.data(), it->second.size());
    }
    ::close(fd);
}
void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }
const struct ext_data_control_offer_v1_interface offerImplementation{offerReceive, destroyResource};

void offerTo(wl_resource* device, const Selection& selection, bool isPrimary) {
    wl_resource* offer = nullptr;
    if (!selection.types.empty() || selection.source) {
        offer = wl_resource_create(wl_resource_get_client(device), &ext_data_control_offer_v1_interface,
                                   wl_resource_get_version(device), 0);
        wl_resource_set_implementation(offer, &offerImplementation, new OfferData{isPrimary},
                                       [](wl_resource* r) { delete static_cast<OfferData*>(wl_resource_get_user_data(r)); });
        ext_data_control_device_v1_send_data_offer(device, offer);
        for (const auto& type : selection.types) ext_data_control_offer_v1_send_offer(offer, type.c_str());
    }
    if (isPrimary) ext_data_control_device_v1_send_primary_selection(device, offer);
    else ext_data_control_device_v1_send_selection(device, offer);
}

// ---- sources
void sourceOffer(wl_client*, wl_resource* source, const char* mimeType) { sourceTypes[source].emplace_back(mimeType); }
const struct ext_data_control_source_v1_interface sourceImplementation{sourceOffer, destroyResource};

// A selection whose source is destroyed is empty, as in a real compositor.
void sourceGone(wl_resource* source) {
    sourceTypes.erase(source);
    for (bool isPrimary : {false, true}) {
        Selection& slot = isPrimary ? compositor.primary : compositor.clipboard;
        if (slot.source != source) continue;
        slot.source = nullptr;
        replace(slot, Selection{}, isPrimary);
    }
}

// ---- devices
void setSelectionOf(wl_resource* sourceResource, bool isPrimary) {
    Selection next;
    if (sourceResource) {
        next.source = sourceResource;
        next.types = sourceTypes[sourceResource];
    }
    say(std::string(isPrimary ? "primary " : "selection ") + joined(next.types));
    replace(isPrimary ? compositor.primary : compositor.clipboard, std::move(next), isPrimary);
}
void deviceSetSelection(wl_client*, wl_resource*, wl_resource* source) { setSelectionOf(source, false); }
void deviceSetPrimary(wl_client*, wl_resource*, wl_resource* source) { setSelectionOf(source, true); }
const struct ext_data_control_device_v1_interface deviceImplementation{deviceSetSelection, destroyResource,
                                                                      deviceSetPrimary};

void deviceGone(wl_resource* device) { std::erase(compositor.devices, device); }

// ---- the manager
void createSource(wl_client* client, wl_resource* manager, uint32_t id) {
    wl_resource* source = wl_resource_create(client, &ext_data_control_source_v1_interface,
                                             wl_resource_get_version(manager), id);
    wl_resource_set_implementation(source, &sourceImplementation, nullptr, sourceGone);
}
void getDevice(wl_client* client, wl_resource* manager, uint32_t id, wl_resource*) {
    wl_resource* device = wl_resource_create(client, &ext_data_control_device_v1_interface,
                                             wl_resource_get_version(manager), id);
    wl_resource_set_implementation(device, &deviceImplementation, nullptr, deviceGone);
    compositor.devices.push_back(device);
    // A new device is told the present selections at once.
    offerTo(device, compositor.clipboard, false);
    offerTo(device, compositor.primary, true);
}
const struct ext_data_control_manager_v1_interface managerImplementation{createSource, getDevice, destroyResource};

void bindManager(wl_client* client, void* data, uint32_t version, uint32_t id) {
    const auto* interface = static_cast<const wl_interface*>(data);
    say(std::string("bound ") + interface->name);
    // wlroots' protocol is served by the same code: its requests, events and their
    // arguments are the standard one's, in the same order.
    wl_resource* manager = wl_resource_create(client, interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &managerImplementation, nullptr, nullptr);
}

// ---- the seat: no devices, so clients ask it nothing but its release
void seatGetDevice(wl_client*, wl_resource*, uint32_t) {}
const struct wl_seat_interface seatImplementation{seatGetDevice, seatGetDevice, seatGetDevice, destroyResource};
void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, &seatImplementation, nullptr, nullptr);
    wl_seat_send_capabilities(seat, 0);
    if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(seat, "seat0");
}

// ---- what the test says
std::string pending;

// A paste from a client's source, read to its end, then told.
struct Paste {
    std::string text;
    wl_event_source* source = nullptr;
};

int onPasted(int fd, uint32_t, void* data) {
    auto* paste = static_cast<Paste*>(data);
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        paste->text.append(buffer, static_cast<std::size_t>(n));
        return 0;
    }
    say("pasted " + paste->text);
    wl_event_source_remove(paste->source);
    ::close(fd);
    delete paste;
    return 0;
}

void paste(const Selection& selection, const std::string& type) {
    if (!selection.source) {
        auto it = selection.values.find(type);
        say("pasted " + (it == selection.values.end() ? std::string() : it->second));
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    ext_data_control_source_v1_send_send(selection.source, type.c_str(), fds[1]);
    wl_display_flush_clients(compositor.display);
    ::close(fds[1]);
    auto* reading = new Paste;
    reading->source =
        wl_event_loop_add_fd(wl_display_get_event_loop(compositor.display), fds[0], WL_EVENT_READABLE, onPasted, reading);
}

// ---- fake input: only the keys are told.
wl_global* fakeInput = nullptr;

const struct org_kde_kwin_fake_input_interface fakeInputRequests{
    [](wl_client*, wl_resource*, const char*, const char*) {},
    [](wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*, uint32_t, uint32_t) {},
    [](wl_client*, wl_resource*, uint32_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*, uint32_t, wl_fixed_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*, uint32_t, wl_fixed_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*, uint32_t) {},
    [](wl_client*, wl_resource*) {},
    [](wl_client*, wl_resource*) {},
    [](wl_client*, wl_resource*, wl_fixed_t, wl_fixed_t) {},
    [](wl_client*, wl_resource*, uint32_t key, uint32_t state) {
        say("key " + std::to_string(key) + " " + std::to_string(state));
    },
};

void bindFakeInput(wl_client* client, void*, uint32_t version, uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &org_kde_kwin_fake_input_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(resource, &fakeInputRequests, nullptr, nullptr);
}

void command(const std::string& line) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "copy" || verb == "select") {
        Selection next;
        for (std::string type, value; words >> type >> value;) {
            next.types.push_back(type);
            next.values[type] = value == "-" ? std::string() : value;
        }
        replace(verb == "copy" ? compositor.clipboard : compositor.primary, std::move(next), verb == "select");
    } else if (verb == "withdraw-fake-input" && fakeInput) {
        wl_global_destroy(fakeInput);
        fakeInput = nullptr;
    } else if (verb == "paste" || verb == "paste-primary") {
        std::string type;
        words >> type;
        paste(verb == "paste" ? compositor.clipboard : compositor.primary, type);
    }
}

int onInput(int fd, uint32_t mask, void*) {
    char buffer[4096];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0 || (mask & WL_EVENT_HANGUP)) {
        wl_display_terminate(compositor.display);
        return 0;
    }
    pending.append(buffer, static_cast<std::size_t>(n));
    for (auto end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
        command(pending.substr(0, end));
        pending.erase(0, end + 1);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    compositor.display = wl_display_create();
    if (wl_display_add_socket(compositor.display, argv[1]) != 0) return 1;
    wl_global_create(compositor.display, &wl_seat_interface, 5, nullptr, bindSeat);
    const auto given = [&](const char* option) {
        for (int i = 2; i < argc; ++i)
            if (std::strcmp(argv[i], option) == 0) return true;
        return false;
    };
    if (given("--also-wlr"))
        wl_global_create(compositor.display, &zwlr_data_control_manager_v1_interface, 2,
                         const_cast<wl_interface*>(&zwlr_data_control_manager_v1_interface), bindManager);
    if (given("--fake-input"))
        fakeInput = wl_global_create(compositor.display, &org_kde_kwin_fake_input_interface, 4, nullptr, bindFakeInput);
    wl_global_create(compositor.display, &ext_data_control_manager_v1_interface, 1,
                     const_cast<wl_interface*>(&ext_data_control_manager_v1_interface), bindManager);
    wl_event_loop_add_fd(wl_display_get_event_loop(compositor.display), STDIN_FILENO, WL_EVENT_READABLE, onInput,
                         nullptr);
    say("ready");
    wl_display_run(compositor.display);
    wl_display_destroy_clients(compositor.display);
    wl_display_destroy(compositor.display);
    return 0;
}
