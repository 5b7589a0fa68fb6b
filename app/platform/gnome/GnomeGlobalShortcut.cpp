#include "app/platform/gnome/GnomeGlobalShortcut.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include "app/platform/gnome/GnomeWindows.h"

namespace vellumor::platform {
namespace {

bool answeredTrue(const QDBusMessage& reply) {
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
}

// Asked every few milliseconds while a paste waits: a shell that does not answer at once
// is taken to hold nothing.
constexpr int heldTimeoutMs = 200;

}  // namespace

GnomeGlobalShortcut::GnomeGlobalShortcut(GnomeBridge& bridge, QString name) : bridge_(bridge), name_(std::move(name)) {
    reconnected_ = QObject::connect(&bridge_, &GnomeBridge::connected, &bridge_, [this] {
        if (held_ && !hold(*held_)) held_.reset();
    });
}

GnomeGlobalShortcut::~GnomeGlobalShortcut() {
    QObject::disconnect(reconnected_);
    bridge_.setOnShortcutPressed(name_, {});
    // Without the application object the bus is gone too, and the extension lets go of
    // what a program that left held.
    if (QCoreApplication::instance()) unregister();
}

void GnomeGlobalShortcut::setOnPress(std::function<void()> onPress) {
    bridge_.setOnShortcutPressed(name_, std::move(onPress));
}

bool GnomeGlobalShortcut::hold(const std::string& accelerator) {
    return answeredTrue(bridge_.call(QStringLiteral("SetShortcut"), {name_, QString::fromStdString(accelerator)}));
}

bool GnomeGlobalShortcut::registerHotkey(const Hotkey& hotkey) {
    held_.reset();
    const auto accelerator = GnomeWindows::accelerator(hotkey);
    if (!accelerator || !hold(*accelerator)) {
        unregister();
        return false;
    }
    held_ = accelerator;
    return true;
}

void GnomeGlobalShortcut::unregister() {
    if (bridge_.isConnected()) bridge_.call(QStringLiteral("SetShortcut"), {name_, QString()});
    held_.reset();
}

bool GnomeGlobalShortcut::isHeld() const {
    return answeredTrue(bridge_.call(QStringLiteral("ModifiersHeld"), {}, heldTimeoutMs));
}

}  // namespace vellumor::platform
