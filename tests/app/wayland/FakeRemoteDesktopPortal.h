// The desktop's RemoteDesktop portal as a client sees it on the bus: sessions made on the
// request and session paths its rule gives, a consent asked at Start unless the session
// restores a grant it gave (each restore token good once), keys taken into a started
// session only, and the session closed when the test says. Answers come as Response
// signals after the call's reply, as the portal sends them.
//
// It lives on a thread of its own: the client's first question (the properties) blocks.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include <QVariantMap>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace vellumor::testing {

class FakeRemoteDesktopPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.RemoteDesktop")
    Q_PROPERTY(uint version READ version)
    Q_PROPERTY(uint AvailableDeviceTypes READ availableDeviceTypes)

public:
    struct Key {
        int code;
        uint state;
        bool keysym;
        bool operator==(const Key&) const = default;
    };

    explicit FakeRemoteDesktopPortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    // What the test sets and reads, under the mutex.
    std::mutex mutex;
    uint versionOffered = 2;
    uint devicesOffered = 7;
    uint devicesGranted = 1;               // what the user leaves ticked
    std::deque<uint> consentAnswers;       // one per consent asked; granted when empty
    bool answerFromAnotherPath = false;    // the reply names a request path off the rule
    bool holdStart = false;                // Start's Response waits for answerHeldStart()
    int sessionsMade = 0;
    int consentsAsked = 0;
    std::vector<QVariantMap> devicesAsked;  // SelectDevices' options, handle_token left out
    std::set<QString> tokensGiven;          // restore tokens not used yet
    QString lastTokenGiven;
    QString heldRequestPath;
    QString sessionPath;  // the last session made
    std::vector<Key> keys;

    uint version() {
        std::lock_guard lock(mutex);
        return versionOffered;
    }
    uint availableDeviceTypes() {
        std::lock_guard lock(mutex);
        return devicesOffered;
    }

    // Ends the running session, as the user's "stop" in the desktop does. From the
    // portal's thread.
    Q_INVOKABLE void closeSession() {
        QString path;
        {
            std::lock_guard lock(mutex);
            path = sessionPath;
            started_ = false;
        }
        QDBusMessage closed = QDBusMessage::createSignal(path, "org.freedesktop.portal.Session", "Closed");
        closed << QVariant::fromValue(QVariantMap{});
        bus_.send(closed);
    }
    Q_INVOKABLE void answerHeldStart() { finishStart(); }

public Q_SLOTS:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        const QString sender = senderPart();
        const QString request = requestPath(options);
        const QString session =
            "/org/freedesktop/portal/desktop/session/" + sender + "/" + options.value("session_handle_token").toString();
        {
            std::lock_guard lock(mutex);
            ++sessionsMade;
            sessionPath = session;
            started_ = false;
        }
        respondLater(request, 0, {{"session_handle", QVariant::fromValue(QDBusObjectPath(session))}});
        return QDBusObjectPath(answered(request));
    }
    QDBusObjectPath SelectDevices(const QDBusObjectPath&, const QVariantMap& options) {
        const QString request = requestPath(options);
        {
            std::lock_guard lock(mutex);
            QVariantMap asked = options;
            asked.remove("handle_token");
            devicesAsked.push_back(asked);
            restoring_ = options.value("restore_token").toString();
        }
        respondLater(request, 0, {});
        return QDBusObjectPath(answered(request));
    }
    QDBusObjectPath Start(const QDBusObjectPath&, const QString&, const QVariantMap& options) {
        const QString request = requestPath(options);
        bool hold = false;
        {
            std::lock_guard lock(mutex);
            startRequest_ = request;
            hold = holdStart;
            if (hold) heldRequestPath = request;
        }
        if (!hold) QTimer::singleShot(0, this, [this] { finishStart(); });
        return QDBusObjectPath(answered(request));
    }
    void NotifyKeyboardKeycode(const QDBusObjectPath& session, const QVariantMap&, int keycode, uint state) {
        take(session, {keycode, state, false});
    }
    void NotifyKeyboardKeysym(const QDBusObjectPath& session, const QVariantMap&, int keysym, uint state) {
        take(session, {keysym, state, true});
    }

private:
    QString senderPart() const { return message().service().mid(1).replace('.', '_'); }
    QString requestPath(const QVariantMap& options) const {
        return "/org/freedesktop/portal/desktop/request/" + senderPart() + "/" + options.value("handle_token").toString();
    }
    QString answered(const QString& request) {
        std::lock_guard lock(mutex);
        return answerFromAnotherPath ? QString("/org/freedesktop/portal/desktop/request/elsewhere") : request;
    }
    // After the method's reply, which goes out as the slot returns.
    void respondLater(const QString& path, uint response, const QVariantMap& results) {
        QTimer::singleShot(0, this, [this, path, response, results] {
            QDBusMessage signal = QDBusMessage::createSignal(path, "org.freedesktop.portal.Request", "Response");
            signal << response << QVariant::fromValue(results);
            bus_.send(signal);
        });
    }
    void finishStart() {
        QString request;
        uint answer = 0;
        QVariantMap results;
        {
            std::lock_guard lock(mutex);
            request = startRequest_;
            // A grant it gave restores without asking, once.
            if (!tokensGiven.erase(restoring_)) {
                ++consentsAsked;
                if (!consentAnswers.empty()) {
                    answer = consentAnswers.front();
                    consentAnswers.pop_front();
                }
            }
            if (answer == 0) {
                started_ = true;
                lastTokenGiven = QUuid::createUuid().toString(QUuid::WithoutBraces);
                tokensGiven.insert(lastTokenGiven);
                results = {{"devices", devicesGranted}, {"restore_token", lastTokenGiven}};
            }
        }
        respondLater(request, answer, results);
    }
    void take(const QDBusObjectPath& session, Key key) {
        std::lock_guard lock(mutex);
        if (!started_ || session.path() != sessionPath) {
            sendErrorReply(QDBusError::AccessDenied, "no such session");
            return;
        }
        keys.push_back(key);
    }

    QDBusConnection bus_;
    bool started_ = false;
    QString restoring_;
    QString startRequest_;
};

}  // namespace vellumor::testing
