// Ctrl+V through KWin's fake-input protocol, which KWin offers only to a program whose
// installed desktop entry asks for it (X-KDE-Wayland-Interfaces) and names the program by
// its absolute path. The keys go through KWin's own keyboard, in the seat's layout: the
// codes typed are those of the keys that type Ctrl, Shift and "v" there.
#pragma once

#include <cstdint>
#include <optional>

#include "app/platform/KeySender.h"
#include "app/platform/wayland/SeatKeymap.h"

namespace vellumor::platform {

class WaylandConnection;

class KWinFakeInputKeySender final : public KeySender {
public:
    // Introduces the program to KWin once, when the protocol is offered.
    explicit KWinFakeInputKeySender(WaylandConnection& connection);

    // KWin offers fake input to this program, and has not taken it back.
    bool isTrusted() override;
    // Told as not typed when KWin has taken fake input back meanwhile.
    void sendPaste(PasteShortcut shortcut) override;
    std::optional<std::uint32_t> keyCode(char32_t character) override { return keymap_.keyCode(character); }

private:
    WaylandConnection& connection_;
    SeatKeymap keymap_;
};

}  // namespace vellumor::platform
