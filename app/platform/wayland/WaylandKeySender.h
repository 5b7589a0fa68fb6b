// Ctrl+V through the compositor's virtual keyboard. It types with the seat's own keymap,
// uploaded whole, so the focused application reads the keys in the layout the user has
// and nobody's keymap is cut down to a few keys.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/platform/KeySender.h"
#include "app/platform/wayland/SeatKeymap.h"

struct zwp_virtual_keyboard_v1;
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
    std::optional<std::uint32_t> keyCode(char32_t character) override { return keymap_.keyCode(character); }

private:
    bool uploadKeymap(xkb_keymap* map);

    WaylandConnection& connection_;
    SeatKeymap keymap_;
    zwp_virtual_keyboard_v1* keyboard_ = nullptr;
    std::string uploadedText_;
};

}  // namespace vellumor::platform
