#include "app/platform/gnome/GnomeBridge.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusPendingCall>
#include <QDBusReply>
#include <cstdio>

namespace vellumor::platform {
namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString programName = QStringLiteral("app.vellumor.Vellumor");
const QString bridgePath = QStringLiteral("/app/vellumor/Bridge");
const QString bridgeInterface = QStringLiteral("app.vellumor.Bridge1");
const QString clientPath = QStringLiteral("/app/vellumor/Vellumor/Bridge");

// The extension looks at our process before it answers.
constexpr int registerTimeoutMs = 3000;

}  // namespace

GnomeBridge::GnomeBridge(QDBusConnection bus)
    : bus_(std::move(bus)), watcher_(shellService, bus_, QDBusServiceWatcher::WatchForOwnerChange) {
    if (!bus_.isConnected() || !bus_.interface()) return;
    connect(&watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &GnomeBridge::onShellOwnerChanged);
    if (!bus_.registerObject(clientPath, this, QDBusConnection::ExportScriptableSlots)) return;
    // The extension serves the owner of this name only. Another copy of the program that
    // holds it keeps it: this one is then refused.
    bus_.interface()->registerService(programName, QDBusConnectionInterface::DontQueueService,
                                      QDBusConnectionInterface::DontAllowReplacement);
    // An extension enabled later, or in a GNOME Shell started anew, says it is ready.
    bus_.connect(QString(), bridgePath, bridgeInterface, QStringLiteral("Ready"), this, SLOT(onReady(uint)));
    const QDBusReply<QString> owner = bus_.interface()->serviceOwner(shellService);
    if (owner.isValid()) shellOwner_ = owner.value();
    connectToExtension();
}

GnomeBridge::~GnomeBridge() {
    // Without the application object the bus is gone too.
    if (!QCoreApplication::instance() || !bus_.isConnected()) return;
    bus_.unregisterObject(clientPath);
    if (bus_.interface()) bus_.interface()->unregisterService(programName);
}

GnomeBridge& GnomeBridge::shared() {
    static GnomeBridge* bridge = new GnomeBridge;  // lives as long as the bus
    return *bridge;
}

void GnomeBridge::connectToExtension() {
    state_ = State::absent;
    refusal_.clear();
    if (shellOwner_.isEmpty()) return;
    const QDBusMessage reply =
        bus_.call(methodCall(QStringLiteral("Register"), {version}), QDBus::Block, registerTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage) {
        state_ = State::connected;
        Q_EMIT connected();
        return;
    }
    const QString error = reply.errorName();
    if (error == QLatin1String("app.vellumor.Bridge.Error.Version") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        error == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
        // An extension of another version: it names its own, or has another interface.
        state_ = State::otherVersion;
        refusal_ = reply.errorMessage();
        std::fprintf(stderr, "Vellumor cannot use its GNOME Shell extension: %s\n", qPrintable(refusal_));
    } else if (error == QLatin1String("org.freedesktop.DBus.Error.AccessDenied")) {
        state_ = State::refused;
        refusal_ = reply.errorMessage();
        std::fprintf(stderr, "Vellumor's GNOME Shell extension refused it: %s\n", qPrintable(refusal_));
    }
}

void GnomeBridge::onShellOwnerChanged(const QString&, const QString&, const QString& newOwner) {
    // A GNOME Shell that went away took the extension with it; a new one says when its
    // extension is ready.
    shellOwner_ = newOwner;
    state_ = State::absent;
}

void GnomeBridge::onReady(uint) {
    if (!fromShell()) return;
    connectToExtension();
}

bool GnomeBridge::fromShell() {
    // Anyone on the bus can call us; only GNOME Shell speaks for the desktop.
    if (!calledFromDBus()) return false;
    if (shellOwner_.isEmpty()) {
        const QDBusReply<QString> owner = bus_.interface()->serviceOwner(shellService);
        if (owner.isValid()) shellOwner_ = owner.value();
    }
    if (!shellOwner_.isEmpty() && message().service() == shellOwner_) return true;
    if (message().type() == QDBusMessage::MethodCallMessage)
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("Only GNOME Shell calls the bridge's client."));
    return false;
}

QDBusMessage GnomeBridge::call(const QString& method, const QVariantList& arguments, int timeoutMs) const {
    if (!isConnected()) return QDBusMessage::createError(QDBusError::Disconnected, QStringLiteral("No bridge."));
    return bus_.call(methodCall(method, arguments), QDBus::Block, timeoutMs);
}

QVariant GnomeBridge::ask(const QString& method, const QVariantList& arguments, int timeoutMs) const {
    const QDBusMessage reply = call(method, arguments, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst();
}

QDBusPendingCall GnomeBridge::callLater(const QString& method, const QVariantList& arguments, int timeoutMs) const {
    return bus_.asyncCall(methodCall(method, arguments), timeoutMs);
}

QDBusMessage GnomeBridge::methodCall(const QString& method, const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(shellOwner_, bridgePath, bridgeInterface, method);
    message.setArguments(arguments);
    return message;
}

void GnomeBridge::deliverArrived() { QCoreApplication::sendPostedEvents(this, QEvent::MetaCall); }

namespace {

GnomeClipboardNotice noticeOf(qulonglong serial, const QString& kind, const QStringList& mimeTypes,
                              const QVariantMap& origin) {
    GnomeClipboardNotice notice{serial, kind.toStdString(), {}, origin};
    for (const QString& type : mimeTypes) notice.mimeTypes.push_back(type.toStdString());
    return notice;
}

}  // namespace

void GnomeBridge::ClipboardChanged(qulonglong serial, const QString& kind, const QStringList& mimeTypes,
                                   const QVariantMap& origin) {
    if (!fromShell()) return;
    if (onClipboardChanged) onClipboardChanged(noticeOf(serial, kind, mimeTypes, origin));
}

void GnomeBridge::PrimaryChanged(qulonglong serial, const QString& kind, const QStringList& mimeTypes,
                                 const QVariantMap& origin) {
    if (!fromShell()) return;
    if (onPrimaryChanged) onPrimaryChanged(noticeOf(serial, kind, mimeTypes, origin));
}

void GnomeBridge::setOnShortcutPressed(const QString& name, std::function<void()> onPress) {
    if (onPress) shortcutPresses_[name] = std::move(onPress);
    else shortcutPresses_.erase(name);
}

void GnomeBridge::ShortcutPressed(const QString& name) {
    if (!fromShell() || !shortcutPresses_.count(name)) return;
    // After this call has been answered, never from inside it.
    QMetaObject::invokeMethod(this, [this, name] {
        const auto it = shortcutPresses_.find(name);
        if (it == shortcutPresses_.end()) return;
        const std::function<void()> press = it->second;  // which may change what is held
        press();
    }, Qt::QueuedConnection);
}

void GnomeBridge::Closing() {
    if (fromShell()) state_ = State::absent;
}

}  // namespace vellumor::platform
