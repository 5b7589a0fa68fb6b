// A global shortcut on KDE, through its shortcut service (kglobalaccel) on the session bus.
#pragma once

#include <QDBusConnection>
#include <QObject>

#include "app/platform/GlobalShortcut.h"

namespace vellumor::platform {

class KGlobalAccelShortcut final : public QObject, public GlobalShortcut {
    Q_OBJECT

public:
    // `action`: the service's name of the action, `title` the name its settings show.
    explicit KGlobalAccelShortcut(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QString action = QStringLiteral("toggle-panel"),
                                  QString title = QStringLiteral("Show Vellumor"));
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

    QStringList actionId() const;

    QDBusConnection bus_;
    QString action_;
    QString title_;
    bool registered_ = false;
    bool listening_ = false;
    std::function<void()> onPress_;
};

}  // namespace vellumor::platform
