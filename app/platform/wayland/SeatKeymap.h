// The seat's keymap as the compositor hands it to clients: which keys type what in the
// layout the user has, for backends that type keys through the compositor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct wl_keyboard;
struct xkb_context;
struct xkb_keymap;

namespace vellumor::platform {

class WaylandConnection;

class SeatKeymap {
public:
    explicit SeatKeymap(WaylandConnection& connection);
    ~SeatKeymap();
    SeatKeymap(const SeatKeymap&) = delete;
    SeatKeymap& operator=(const SeatKeymap&) = delete;

    // The seat's keymap when it can type "v", else the default layout's; null when neither
    // compiles. Handles the connection's arrived events first, so a change of layout counts.
    xkb_keymap* keymap();
    // The layout in use (the seat keyboard's group).
    std::uint32_t group() const { return group_; }
    // The keys (xkb key codes) that type the keysym without modifiers in the active layout.
    std::vector<std::uint32_t> keysTyping(xkb_keymap* map, std::uint32_t keysym) const;
    // The lowest application key code of a key that types this character unmodified.
    std::optional<std::uint32_t> keyCode(char32_t character);

    // Seat keyboard callbacks; public for the C listener table only.
    void onKeymap(std::uint32_t format, int fd, std::uint32_t size);
    void onGroup(std::uint32_t group) { group_ = group; }

private:
    WaylandConnection& connection_;
    xkb_context* context_ = nullptr;
    wl_keyboard* seatKeyboard_ = nullptr;
    std::string seatKeymapText_;
    xkb_keymap* seatKeymap_ = nullptr;
    xkb_keymap* defaultKeymap_ = nullptr;
    std::uint32_t group_ = 0;
};

}  // namespace vellumor::platform
