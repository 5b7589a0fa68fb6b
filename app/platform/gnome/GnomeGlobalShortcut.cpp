#include "app/platform/gnome/GnomeGlobalShortcut.h"

#include <QCoreApplication>

#include "app/platform/gnome/GnomeWindows.h"

namespace vellumor::platform {
namespace {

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
    return bridge_.ask(QStringLiteral("SetShortcut"), {name_, QString::fromStdString(accelerator)}).toBool();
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
    return bridge_.ask(QStringLiteral("ModifiersHeld"), {}, heldTimeoutMs).toBool();
}

}  // namespace vellumor::platform
