// The paste on GNOME: our GNOME Shell extension types it with a virtual keyboard of the
// shell's own, so no consent dialog comes up.
#pragma once

#include "app/platform/KeySender.h"
#include "app/platform/gnome/GnomeBridge.h"

namespace vellumor::platform {

class GnomeKeySender final : public KeySender {
public:
    explicit GnomeKeySender(GnomeBridge& bridge) : bridge_(bridge) {}

    // While the extension is there to type.
    bool isTrusted() override { return bridge_.isConnected(); }
    void sendPaste(PasteShortcut shortcut) override;
    // On the US layout: the shell tells no client which layout the user has.
    std::optional<std::uint32_t> keyCode(char32_t character) override;

private:
    GnomeBridge& bridge_;
};

}  // namespace vellumor::platform
