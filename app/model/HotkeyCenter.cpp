/*
 * Wraps a platform shortcut and forwards its presses to onPress through the event loop. Two
 * separate instances serve the two actions, so registering one leaves the other's registration
 * state alone.
 */
#include "app/model/HotkeyCenter.h"

#include <QCoreApplication>

namespace vellumor {

HotkeyCenter& HotkeyCenter::shared() {
    static auto* center = new HotkeyCenter(platform::makeGlobalShortcut(), QCoreApplication::instance());
    return *center;
}

HotkeyCenter& HotkeyCenter::pasteNext() {
    static auto* center =
        new HotkeyCenter(platform::makeGlobalShortcut(platform::ShortcutAction::pasteNext), QCoreApplication::instance());
    return *center;
}

HotkeyCenter::HotkeyCenter(std::unique_ptr<platform::GlobalShortcut> shortcut, QObject* parent)
    : QObject(parent), shortcut_(std::move(shortcut)) {
    // Queued, so the press is handled outside the key event that announced it.
    shortcut_->setOnPress([this] {
        QMetaObject::invokeMethod(this, [this] {
            // Looked up when the queued call runs, so the handler set by then is used, and none is
            // fine.
            if (onPress) onPress();
        }, Qt::QueuedConnection);
    });
}

bool HotkeyCenter::registerHotkey(const Hotkey& hotkey) {
    // Overwritten even on failure, so a refused shortcut never leaves the old state showing.
    registered_ = shortcut_->registerHotkey(hotkey);
    return registered_;
}

void HotkeyCenter::unregister() {
    shortcut_->unregister();
    registered_ = false;
}

}  // namespace vellumor
