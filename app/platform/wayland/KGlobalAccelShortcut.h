// A global shortcut on KDE, through its shortcut service (kglobalaccel) on the session bus.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "app/platform/GlobalShortcut.h"

namespace vellumor::platform {

class KGlobalAccelShortcut final : public QObject, public GlobalShortcut {
    Q_OBJECT

public:
    explicit KGlobalAccelShortcut(QDBusConnection bus = QDBusConnection::sessionBus());
    ~KGlobalAccelShortcut() override;

    // Whether the shortcut service runs on this bus or can be started there.
    static bool isAvailable(QDBusConnection bus = QDBusConnection::sessionBus());

    bool registerHotkey(const Hotkey& hotkey) override;
    void unregister() override;
    void setOnPress(std::function<void()> onPress) override;

private Q_SLOTS:
    void onGlobalShortcutPressed(const QString& component, const QString& action, qlonglong timestamp);

private:
    QDBusMessage call(const QString& method, const QVariantList& arguments) const;
    bool listenForPresses();

    QDBusConnection bus_;
    bool registered_ = false;
    bool listening_ = false;
    std::function<void()> onPress_;
};

}  // namespace vellumor::platform
