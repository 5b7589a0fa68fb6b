#include "app/platform/gnome/GnomeGlobalShortcut.h"

#include <QCoreApplication>
#include <QDBusMessage>

#include "app/platform/gnome/GnomeWindows.h"

namespace vellumor::platform {

GnomeGlobalShortcut::GnomeGlobalShortcut(GnomeBridge& bridge) : bridge_(bridge) {
    bridge_.onConnected = [this] {
        if (held_ && !hold(*held_)) held_.reset();
    };
}

GnomeGlobalShortcut::~GnomeGlobalShortcut() {
    bridge_.onConnected = {};
    bridge_.onShortcutPressed = {};
    // Without the application object the bus is gone too, and the extension lets go of
    // what a program that left held.
    if (QCoreApplication::instance()) unregister();
}

void GnomeGlobalShortcut::setOnPress(std::function<void()> onPress) { bridge_.onShortcutPressed = std::move(onPress); }

bool GnomeGlobalShortcut::hold(const std::string& accelerator) {
    const QDBusMessage reply = bridge_.call(QStringLiteral("SetShortcut"), {QString::fromStdString(accelerator)});
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().constFirst().toBool();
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
    if (bridge_.isConnected()) bridge_.call(QStringLiteral("SetShortcut"), {QString()});
    held_.reset();
}

}  // namespace vellumor::platform
