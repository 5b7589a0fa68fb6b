/*
 * Runs a keyboard session with the desktop portal over D-Bus as a chain of steps held in step_.
 * start() notes who owns the portal's name and sends CreateSession; each granted Response then
 * leads through advance() to SelectDevices, Start and the started state, in which type() sends
 * keys. A failure while asking ends in refuse(), the loss of a started session in end(); both drop
 * the signal subscriptions and return to Step::none before calling back. generation_ rises when a
 * session is begun or given up, so late replies to an earlier one are ignored.
 */
#include "app/platform/wayland/RemoteDesktopPortal.h"

#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QRandomGenerator>

namespace vellumor::platform {
namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString remoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
const QString requestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString sessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// A bit in the portal's device masks, so it is tested with &: a mask of 3 includes the keyboard, a
// mask of 2 does not.
constexpr uint keyboardDevice = 1;
// Remembered until the user takes it back, in the portal's words.
constexpr uint persistUntilRevoked = 2;
// The first version with restore tokens.
constexpr uint rememberingVersion = 2;

// Any other value is handled as a failure by onResponse.
enum Response : uint { granted = 0, cancelled = 1 };

// The portal answers each call at once; only the user's answer, in a Response, takes long.
constexpr int callTimeoutMs = 5000;
// Shorter than the call timeout, since offersKeyboard blocks its caller while it waits.
constexpr int askTimeoutMs = 1500;

// Unguessable, and a valid object path element.
QString randomToken() {
    // Padded to 16 hex digits so the length is fixed: the value 255 gives
    // "vellumor00000000000000ff".
    const quint64 value = QRandomGenerator::system()->generate64();
    return QStringLiteral("vellumor") + QString::number(value, 16).rightJustified(16, QLatin1Char('0'));
}

// An object path as the portal gives it: older ones sent the session handle as a string.
QString pathOf(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    if (value.metaType() == QMetaType::fromType<QString>()) return value.toString();
    // An empty path equals no path that pathFor builds, so advance() refuses a handle of another
    // type.
    return {};
}

}  // namespace

RemoteDesktopPortal::RemoteDesktopPortal(QDBusConnection bus)
    : bus_(std::move(bus)), watcher_(portalService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    // A portal that leaves the bus sends no Closed or Response, so its going has to be noticed
    // here.
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &RemoteDesktopPortal::onPortalOwnerChanged);
}

// close() calls none of the callbacks, so an owner being destroyed is not called back into.
RemoteDesktopPortal::~RemoteDesktopPortal() { close(); }

bool RemoteDesktopPortal::offersKeyboard(QDBusConnection bus) {
    if (!bus.isConnected()) return false;
    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath,
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("GetAll"));
    message.setArguments({remoteDesktopInterface});
    const QDBusMessage reply = bus.call(message, QDBus::Block, askTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const auto properties = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // A missing property reads as 0, which fails either test, so an incomplete answer counts as no
    // keyboard.
    return properties.value(QStringLiteral("version")).toUInt() >= rememberingVersion &&
           (properties.value(QStringLiteral("AvailableDeviceTypes")).toUInt() & keyboardDevice) != 0;
}

// The path is worked out before the portal answers, so it can be listened on first. A connection
// named ":1.42" with kind "request" and token "abc" gives
// "/org/freedesktop/portal/desktop/request/1_42/abc".
QString RemoteDesktopPortal::pathFor(const QString& kind, const QString& token) const {
    QString sender = bus_.baseService();
    if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return portalPath + QLatin1Char('/') + kind + QLatin1Char('/') + sender + QLatin1Char('/') + token;
}

void RemoteDesktopPortal::start(const std::optional<std::string>& restoreToken) {
    if (step_ != Step::none) return;
    ++generation_;
    restoreToken_ = restoreToken;
    // The unique name behind the well-known one is kept because arriving signals carry the
    // sender's unique name; onResponse and onSessionClosed compare against it.
    const QDBusReply<QString> owner =
        bus_.isConnected() ? bus_.interface()->serviceOwner(portalService) : QDBusReply<QString>();
    portalOwner_ = owner.isValid() ? owner.value() : QString();
    // This calls onRefused before start() returns, so a caller must have its own state ready
    // beforehand.
    if (portalOwner_.isEmpty()) return refuse(Refusal::failed);
    sessionToken_ = randomToken();
    request(Step::creating, QStringLiteral("CreateSession"), {});
}

void RemoteDesktopPortal::request(Step step, const QString& method, QVariantList arguments) {
    forgetRequest();
    // Set before anything is sent, as the reply handler and onResponse judge answers by the
    // current step.
    step_ = step;
    const QString token = randomToken();
    requestPath_ = pathFor(QStringLiteral("request"), token);
    // Listening before the call: the answer can come before the call returns.
    if (!bus_.connect(portalService, requestPath_, requestInterface, QStringLiteral("Response"), this,
                      SLOT(onResponse(uint, QVariantMap, QDBusMessage))))
        return refuse(Refusal::failed);

    QVariantMap options{{QStringLiteral("handle_token"), token}};
    // Choosing the session's token ourselves lets advance() check the handle that comes back
    // against a known path.
    if (step == Step::creating) options.insert(QStringLiteral("session_handle_token"), sessionToken_);
    if (step == Step::selecting) {
        options.insert(QStringLiteral("types"), keyboardDevice);
        options.insert(QStringLiteral("persist_mode"), persistUntilRevoked);
        if (restoreToken_) options.insert(QStringLiteral("restore_token"), QString::fromStdString(*restoreToken_));
    }
    arguments.append(options);
    QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktopInterface, method);
    message.setArguments(arguments);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs), this);
    // Copied, because requestPath_ is cleared or replaced as soon as the Response arrives.
    const QString expected = requestPath_;
    const unsigned generation = generation_;
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, step, expected, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        // The Response may overtake this reply and move on to the next step; the reply then has
        // nothing left to decide. The generation catches the same step of a later session.
        if (generation != generation_ || step != step_) return;
        const QDBusPendingReply<QDBusObjectPath> reply = *done;
        if (reply.isError() || reply.value().path() != expected) refuse(Refusal::failed);
    });
}

void RemoteDesktopPortal::onResponse(uint response, const QVariantMap& results, const QDBusMessage& message) {
    if (!isAsking() || message.service() != portalOwner_ || message.path() != requestPath_) return;
    // Also clears requestPath_, so a repeated Response for this request no longer matches.
    forgetRequest();
    if (response == Response::cancelled) return refuse(Refusal::declined);
    if (response != Response::granted) return refuse(Refusal::failed);
    advance(results);
}

// step_ still names the step just answered; each case starts the next one or finishes.
void RemoteDesktopPortal::advance(const QVariantMap& results) {
    switch (step_) {
    case Step::creating: {
        if (pathOf(results.value(QStringLiteral("session_handle"))) != pathFor(QStringLiteral("session"), sessionToken_))
            return refuse(Refusal::failed);
        sessionPath_ = pathFor(QStringLiteral("session"), sessionToken_);
        // Connected before the devices are selected, so that a session closed while the user is
        // being asked is noticed.
        if (!bus_.connect(portalService, sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                          SLOT(onSessionClosed(QVariantMap, QDBusMessage))))
            return refuse(Refusal::failed);
        return request(Step::selecting, QStringLiteral("SelectDevices"), {QVariant::fromValue(QDBusObjectPath(sessionPath_))});
    }
    case Step::selecting:
        return request(Step::starting, QStringLiteral("Start"),
                       {QVariant::fromValue(QDBusObjectPath(sessionPath_)), QString()});
    case Step::starting: {
        // Start can succeed with the keyboard left out of the granted devices; that counts as a
        // no.
        if ((results.value(QStringLiteral("devices")).toUInt() & keyboardDevice) == 0) return refuse(Refusal::declined);
        // Set before onStarted, whose handler may call type() at once, and type() needs a started
        // session.
        step_ = Step::started;
        std::optional<std::string> token;
        // An empty token is passed on as none, so the receiver does not store it as a grant.
        if (const QString given = results.value(QStringLiteral("restore_token")).toString(); !given.isEmpty())
            token = given.toStdString();
        if (onStarted) onStarted(std::move(token));
        return;
    }
    case Step::none:
    case Step::started: return;
    }
}

// True means only that the calls were sent. A key refused later is reported through
// onClosed(true).
bool RemoteDesktopPortal::type(const std::vector<Keystroke>& keys, bool asKeysyms) {
    if (!isStarted()) return false;
    const QString method = asKeysyms ? QStringLiteral("NotifyKeyboardKeysym") : QStringLiteral("NotifyKeyboardKeycode");
    const unsigned generation = generation_;
    // Sent one after the other on one connection, so they arrive in order; a key the
    // portal refuses means the session is gone.
    for (const Keystroke& key : keys) {
        QDBusMessage message = QDBusMessage::createMethodCall(portalService, portalPath, remoteDesktopInterface, method);
        message.setArguments({QVariant::fromValue(QDBusObjectPath(sessionPath_)), QVariantMap{},
                              static_cast<int>(key.key), key.down ? 1u : 0u});
        auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(message, callTimeoutMs), this);
        connect(call, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
            done->deleteLater();
            // The first error ends the session and raises generation_, so errors for the other
            // keys of the same batch are ignored and onClosed is called once.
            if (done->isError() && generation == generation_ && isStarted()) end(true);
        });
    }
    return true;
}

void RemoteDesktopPortal::close() {
    if (step_ == Step::none) return;
    ++generation_;
    // sessionPath_ is set once CreateSession has been answered, and must be used here before
    // forgetSession() clears it. No reply is awaited.
    if (!sessionPath_.isEmpty() && bus_.isConnected())
        bus_.send(QDBusMessage::createMethodCall(portalService, sessionPath_, sessionInterface, QStringLiteral("Close")));
    forgetRequest();
    forgetSession();
    step_ = Step::none;
}

// The callback comes last, when the state is already reset, so its handler may call start() again.
// With no step under way close() does nothing, but the refusal is still reported.
void RemoteDesktopPortal::refuse(Refusal refusal) {
    close();
    step_ = Step::none;
    if (onRefused) onRefused(refusal);
}

// For a session that had started; as in refuse(), the callback runs after the reset.
void RemoteDesktopPortal::end(bool keysRefused) {
    ++generation_;
    forgetRequest();
    forgetSession();
    step_ = Step::none;
    if (onClosed) onClosed(keysRefused);
}

void RemoteDesktopPortal::forgetRequest() {
    // Disconnecting must name the same path and slot as the connect in request(), so the path is
    // cleared afterwards. An empty path makes a second call harmless.
    if (!requestPath_.isEmpty())
        bus_.disconnect(portalService, requestPath_, requestInterface, QStringLiteral("Response"), this,
                        SLOT(onResponse(uint, QVariantMap, QDBusMessage)));
    requestPath_.clear();
}

void RemoteDesktopPortal::forgetSession() {
    if (!sessionPath_.isEmpty())
        bus_.disconnect(portalService, sessionPath_, sessionInterface, QStringLiteral("Closed"), this,
                        SLOT(onSessionClosed(QVariantMap, QDBusMessage)));
    sessionPath_.clear();
}

void RemoteDesktopPortal::onSessionClosed(const QVariantMap&, const QDBusMessage& message) {
    // During Step::creating sessionPath_ is still empty, so no Closed is accepted before the
    // session's path is known.
    if (message.service() != portalOwner_ || message.path() != sessionPath_) return;
    if (isStarted()) return end(false);
    if (isAsking()) refuse(Refusal::failed);
}

void RemoteDesktopPortal::onPortalOwnerChanged(const QString&, const QString& oldOwner, const QString&) {
    // The portal appearing on the bus comes with an empty old owner, which differs from
    // portalOwner_; only the loss of the owner this session began with counts.
    if (step_ == Step::none || oldOwner != portalOwner_) return;
    if (isStarted()) return end(false);
    refuse(Refusal::failed);
}

}  // namespace vellumor::platform
