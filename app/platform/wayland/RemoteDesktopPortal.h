// A keyboard of the desktop's RemoteDesktop portal (xdg-desktop-portal): the session is
// made, its devices chosen and started (the step where the portal asks the user), each
// step answered by a Response signal on a request object; keys then go into the session
// until it is closed.
//
// Any process on the session bus can send a signal with any path. A Response or Closed
// counts only from the connection that owns the portal's name, on the path the portal's
// rule gives for this connection and a token of ours (request/SENDER/TOKEN), and a portal
// that answers a call with another path is not one we speak to.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <string>

#include "app/platform/wayland/PasteKeystrokes.h"

namespace vellumor::platform {

class RemoteDesktopPortal final : public QObject {
    Q_OBJECT

public:
    enum class Refusal {
        declined,  // the user said no, or left the keyboard out
        failed,    // the portal could not (a grant it no longer honours, an error)
    };

    explicit RemoteDesktopPortal(QDBusConnection bus = QDBusConnection::sessionBus());
    ~RemoteDesktopPortal() override;
    RemoteDesktopPortal(const RemoteDesktopPortal&) = delete;
    RemoteDesktopPortal& operator=(const RemoteDesktopPortal&) = delete;

    // Whether the portal on this bus offers keyboards, in the version that remembers a
    // grant (restore tokens). Asks the portal, waiting a moment at most.
    static bool offersKeyboard(QDBusConnection bus = QDBusConnection::sessionBus());

    // Asks for a keyboard that stays granted until the user takes it back, restoring the
    // grant `restoreToken` names when there is one (the portal then asks nobody). The answer
    // comes once, to onStarted or onRefused; nothing is asked while a session is under way.
    void start(const std::optional<std::string>& restoreToken);
    bool isAsking() const { return step_ != Step::none && step_ != Step::started; }
    bool isStarted() const { return step_ == Step::started; }

    // Types into the session; false when there is none. `asKeysyms`: the keys are keysyms,
    // which the desktop finds in its layout, rather than evdev codes.
    bool type(const std::vector<Keystroke>& keys, bool asKeysyms);
    // Ends the session (the grant stays remembered by the portal).
    void close();

    // The session runs; the grant to remember for the next time, when the portal gave one.
    std::function<void(std::optional<std::string> restoreToken)> onStarted;
    std::function<void(Refusal refusal)> onRefused;
    // The portal ended a session that had started (the user stopped it, or the portal left
    // the bus), or refused keys typed into it (`keysRefused`).
    std::function<void(bool keysRefused)> onClosed;

private Q_SLOTS:
    void onResponse(uint response, const QVariantMap& results, const QDBusMessage& message);
    void onSessionClosed(const QVariantMap& details, const QDBusMessage& message);

private:
    enum class Step { none, creating, selecting, starting, started };

    // Calls a method whose answer comes as a Response on a request of ours.
    void request(Step step, const QString& method, QVariantList arguments);
    void advance(const QVariantMap& results);
    void refuse(Refusal refusal);
    void end(bool keysRefused);
    void forgetRequest();
    void forgetSession();
    void onPortalOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    QString pathFor(const QString& kind, const QString& token) const;

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    Step step_ = Step::none;
    QString portalOwner_;
    QString requestPath_;
    QString sessionToken_;
    QString sessionPath_;
    std::optional<std::string> restoreToken_;
    // Tells a session's answers from those of one given up since.
    unsigned generation_ = 0;
};

}  // namespace vellumor::platform
