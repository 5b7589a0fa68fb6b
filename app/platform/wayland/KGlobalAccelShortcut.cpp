#include "app/platform/wayland/KGlobalAccelShortcut.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusArgument>
#include <QDBusObjectPath>
#include <utility>

#include "app/platform/wayland/QtKeyCodes.h"

namespace vellumor::platform {
namespace {

const QString service = QStringLiteral("org.kde.kglobalaccel");
const QString servicePath = QStringLiteral("/kglobalaccel");
const QString serviceInterface = QStringLiteral("org.kde.KGlobalAccel");
const QString componentInterface = QStringLiteral("org.kde.kglobalaccel.Component");
const QString componentUnique = QStringLiteral("app.vellumor.Vellumor");

// Set now, as given, rather than a shortcut the service remembers from an earlier run:
// the application's settings own the shortcut.
constexpr uint setPresent = 2;
constexpr uint noAutoloading = 4;

constexpr int callTimeoutMs = 1000;

}  // namespace

KGlobalAccelShortcut::KGlobalAccelShortcut(QDBusConnection bus, QString action, QString title)
    : bus_(std::move(bus)), action_(std::move(action)), title_(std::move(title)) {}

// The action as the service names it: unique ids, then the names its settings show.
QStringList KGlobalAccelShortcut::actionId() const {
    return {componentUnique, action_, QStringLiteral("Vellumor"), title_};
}

KGlobalAccelShortcut::~KGlobalAccelShortcut() {
    // Without the application object the bus is gone too.
    if (QCoreApplication::instance()) unregister();
}

bool KGlobalAccelShortcut::isAvailable(QDBusConnection bus) {
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon) return false;
    return daemon->isServiceRegistered(service).value() || daemon->activatableServiceNames().value().contains(service);
}

void KGlobalAccelShortcut::setOnPress(std::function<void()> onPress) { onPress_ = std::move(onPress); }

QDBusMessage KGlobalAccelShortcut::call(const QString& method, const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(service, servicePath, serviceInterface, method);
    message.setArguments(arguments);
    return bus_.call(message, QDBus::Block, callTimeoutMs);
}

bool KGlobalAccelShortcut::registerHotkey(const Hotkey& hotkey) {
    unregister();
    auto keys = QtKeyCodes::combination(hotkey);
    if (!keys) return false;
    if (call(QStringLiteral("doRegister"), {actionId()}).type() == QDBusMessage::ErrorMessage) return false;
    registered_ = true;
    const QList<int> wanted{*keys};
    QDBusMessage reply =
        call(QStringLiteral("setShortcut"), {actionId(), QVariant::fromValue(wanted), setPresent | noAutoloading});
    // The service drops keys that another action holds, and answers with what is left.
    const bool assigned = reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                          qdbus_cast<QList<int>>(reply.arguments().constFirst()) == wanted;
    if (!assigned) {
        unregister();
        return false;
    }
    if (!listenForPresses()) {
        unregister();
        return false;
    }
    return true;
}

void KGlobalAccelShortcut::unregister() {
    if (!registered_) return;
    registered_ = false;
    // Nothing to do when the service does not answer: it holds nothing of ours then.
    call(QStringLiteral("unregister"), {componentUnique, action_});
}

bool KGlobalAccelShortcut::listenForPresses() {
    if (listening_) return true;
    QDBusMessage reply = call(QStringLiteral("getComponent"), {componentUnique});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    const QString path = qdbus_cast<QDBusObjectPath>(reply.arguments().constFirst()).path();
    listening_ = bus_.connect(service, path, componentInterface, QStringLiteral("globalShortcutPressed"), this,
                              SLOT(onGlobalShortcutPressed(QString, QString, qlonglong)));
    return listening_;
}

void KGlobalAccelShortcut::onGlobalShortcutPressed(const QString& component, const QString& action, qlonglong) {
    if (!registered_ || component != componentUnique || action != action_) return;
    if (onPress_) onPress_();
}

}  // namespace vellumor::platform
