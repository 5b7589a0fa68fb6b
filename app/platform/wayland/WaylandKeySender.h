// Ctrl+V through the compositor's virtual keyboard. It types with the seat's own keymap,
// uploaded whole, so the focused application reads the keys in the layout the user has
// and nobody's keymap is cut down to a few keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/KeySender.h"

struct wl_keyboard;
struct zwp_virtual_keyboard_v1;
struct xkb_context;
struct xkb_keymap;

namespace vellumor::platform {

class WaylandConnection;

class WaylandKeySender final : public KeySender {
public:
    explicit WaylandKeySender(WaylandConnection& connection);
    ~WaylandKeySender() override;

    // The compositor offers a virtual keyboard.
    bool isTrusted() override;
    void sendPaste(PasteShortcut shortcut) override;
    std::optional<std::uint32_t> keyCode(char32_t character) override;

    // Seat keyboard callbacks; public for the C listener table only.
    void onKeymap(std::uint32_t format, int fd, std::uint32_t size);
    void onGroup(std::uint32_t group) { group_ = group; }

private:
    // The seat's keymap when it can type "v", else the default layout's.
    xkb_keymap* keymap();
    // The keys (xkb key codes) that type the keysym without modifiers in the active layout.
    std::vector<std::uint32_t> keysTyping(xkb_keymap* map, std::uint32_t keysym) const;
    bool uploadKeymap(xkb_keymap* map);

    WaylandConnection& connection_;
    xkb_context* context_ = nullptr;
    wl_keyboard* seatKeyboard_ = nullptr;
    std::string seatKeymapText_;
    xkb_keymap* seatKeymap_ = nullptr;
    xkb_keymap* defaultKeymap_ = nullptr;
    std::uint32_t group_ = 0;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    std::string uploadedText_;
};

}  // namespace vellumor::platform
