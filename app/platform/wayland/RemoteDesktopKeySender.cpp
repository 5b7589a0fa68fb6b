#include "app/platform/wayland/RemoteDesktopKeySender.h"

#include "app/platform/wayland/PasteKeystrokes.h"
#include "app/platform/wayland/SeatKeymap.h"

namespace vellumor::platform {

RemoteDesktopKeySender::RemoteDesktopKeySender(QDBusConnection bus, RemoteDesktopGrant grant,
                                               WaylandConnection* connection)
    : portal_(std::move(bus)), grant_(std::move(grant)),
      keymap_(connection ? std::make_unique<SeatKeymap>(*connection) : nullptr) {
    portal_.onStarted = [this](std::optional<std::string> token) { onStarted(std::move(token)); };
    portal_.onRefused = [this](RemoteDesktopPortal::Refusal refusal) { onRefused(refusal); };
    portal_.onClosed = [this](bool keysRefused) {
        if (keysRefused) return tellNotTyped();
        ended_ = true;
    };
    waitLimit_.setSingleShot(true);
    waitLimit_.setInterval(answerWaitLimit);
    QObject::connect(&waitLimit_, &QTimer::timeout, [this] { dropWaiting(); });
}

RemoteDesktopKeySender::~RemoteDesktopKeySender() = default;

void RemoteDesktopKeySender::sendPasteOnceAllowed(PasteShortcut shortcut, std::function<bool()> stillInFront) {
    if (declined_) return tellNotTyped();
    // A session the desktop ended (the user may have stopped it there) is not started again
    // by the pick that finds it gone: that one stays on the clipboard, and the next asks.
    if (ended_) {
        ended_ = false;
        return tellNotTyped();
    }
    if (portal_.isStarted()) return type(shortcut);
    if (waiting_) dropWaiting();
    waiting_ = Waiting{shortcut, std::move(stillInFront)};
    waitLimit_.start();
    if (!portal_.isAsking()) ask();
}

void RemoteDesktopKeySender::ask() {
    const std::optional<std::string> token = grant_.token();
    askedWithToken_ = token.has_value();
    portal_.start(token);
}

void RemoteDesktopKeySender::type(PasteShortcut shortcut) {
    const auto keycodes = keymap_ ? pasteKeycodes(*keymap_, shortcut) : std::nullopt;
    const bool typed = keycodes ? portal_.type(*keycodes, false) : portal_.type(pasteKeysyms(shortcut), true);
    if (!typed) tellNotTyped();
}

void RemoteDesktopKeySender::onStarted(std::optional<std::string> restoreToken) {
    // A token is good for one start: the one used is spent, whether a new one came or not.
    if (restoreToken) grant_.remember(*restoreToken);
    else grant_.forget();
    if (!waiting_) return;
    const Waiting waiting = std::move(*waiting_);
    waiting_.reset();
    waitLimit_.stop();
    if (waiting.stillInFront && waiting.stillInFront()) return type(waiting.shortcut);
    tellNotTyped();
}

void RemoteDesktopKeySender::onRefused(RemoteDesktopPortal::Refusal refusal) {
    grant_.forget();
    // A remembered grant that failed is asked for afresh at the next paste, once; a fresh
    // ask that failed, or a no from the user, ends asking for this run.
    if (refusal == RemoteDesktopPortal::Refusal::declined || !askedWithToken_) declined_ = true;
    dropWaiting();
}

void RemoteDesktopKeySender::dropWaiting() {
    if (!waiting_) return;
    waiting_.reset();
    waitLimit_.stop();
    tellNotTyped();
}

std::optional<std::uint32_t> RemoteDesktopKeySender::keyCode(char32_t character) {
    return keymap_ ? keymap_->keyCode(character) : std::nullopt;
}

}  // namespace vellumor::platform
