// Ctrl+V through the desktop's RemoteDesktop portal, for a KWin that gives this program no
// fake input (Plasma 6 run from a build folder, say). The user is asked once: the first
// paste asks for a keyboard and is typed when it is granted; the session is kept for the
// pastes after it, and the grant remembered for the next run, which then asks nobody.
//
// Asking never repeats by itself. A grant the portal no longer honours is forgotten and
// asked for again at the next paste; a session the portal ended leaves the paste that
// finds it gone only copied, and the next paste asks; a user who said no is not asked
// again in this run: pasting is then copy-only, as where no desktop types for us.
#pragma once

#include <QDBusConnection>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/KeySender.h"
#include "app/platform/wayland/RemoteDesktopGrant.h"
#include "app/platform/wayland/RemoteDesktopPortal.h"

namespace vellumor::platform {

class SeatKeymap;
class WaylandConnection;

class RemoteDesktopKeySender final : public KeySender {
public:
    // Longer than this between a pick and the user's answer, and the pick is left on the
    // clipboard (the session is kept for the next): it is not typed long after into
    // whatever is in front then.
    static constexpr std::chrono::seconds answerWaitLimit{60};

    // The keys typed are those of the seat's layout on `connection`; without a connection,
    // keysyms, which the desktop finds in its layout.
    RemoteDesktopKeySender(QDBusConnection bus, RemoteDesktopGrant grant, WaylandConnection* connection);
    ~RemoteDesktopKeySender() override;

    // Until the user says no to the portal.
    bool isTrusted() override { return !declined_; }
    // Typed at once into a running session; otherwise once the portal grants one, when
    // `stillInFront` says yes then (without it, such a late paste is not typed).
    void sendPaste(PasteShortcut shortcut) override { sendPasteOnceAllowed(shortcut, {}); }
    void sendPasteOnceAllowed(PasteShortcut shortcut, std::function<bool()> stillInFront) override;
    std::optional<std::uint32_t> keyCode(char32_t character) override;

    // Whether a session runs, to type into at once.
    bool hasSession() const { return portal_.isStarted(); }

private:
    struct Waiting {
        PasteShortcut shortcut;
        std::function<bool()> stillInFront;
    };

    void ask();
    void type(PasteShortcut shortcut);
    void onStarted(std::optional<std::string> restoreToken);
    void onRefused(RemoteDesktopPortal::Refusal refusal);
    // The waiting paste, told of as not typed.
    void dropWaiting();

    RemoteDesktopPortal portal_;
    RemoteDesktopGrant grant_;
    std::unique_ptr<SeatKeymap> keymap_;
    std::optional<Waiting> waiting_;
    QTimer waitLimit_;
    bool askedWithToken_ = false;
    // The portal ended the session: the next paste finds it gone.
    bool ended_ = false;
    bool declined_ = false;
};

}  // namespace vellumor::platform
