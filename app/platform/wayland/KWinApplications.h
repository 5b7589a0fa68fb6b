// Applications on KDE Plasma's Wayland session. KWin tells no client which window is
// active, but it runs scripts: a small script of ours reports every activation back to
// us over the session bus, and the last report answers for the application in front.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <optional>

#include "app/platform/DesktopApplications.h"
#include "app/platform/wayland/ViewIdentity.h"

namespace vellumor::platform {

class KWinApplications final : public QObject, public DesktopApplications, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.vellumor.Vellumor.ActiveWindow")

public:
    // Loads the script into the KWin on this bus, and again whenever KWin starts anew;
    // knows no window while KWin is not there.
    explicit KWinApplications(QDBusConnection bus = QDBusConnection::sessionBus());
    ~KWinApplications() override;
    KWinApplications(const KWinApplications&) = delete;
    KWinApplications& operator=(const KWinApplications&) = delete;

    // Whether KWin runs on this bus.
    static bool isAvailable(QDBusConnection bus = QDBusConnection::sessionBus());

    std::optional<RunningApplication> frontmost() override;
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    // KWin lets no client raise another's window: always false.
    bool activate(const RunningApplication& application) override;

public Q_SLOTS:
    // The script's call: the active window's desktop file name, resource class and name,
    // and process id (all empty when no window is active). Accepted only from KWin.
    Q_SCRIPTABLE void activated(const QString& desktopFileName, const QString& resourceClass,
                                const QString& resourceName, const QString& pid);

private:
    void onKWinOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void loadScript();
    bool runScript(int scriptID);
    void unloadScript();
    QDBusMessage callKWin(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments, int timeoutMs) const;

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    QString kwinOwner_;  // KWin's unique name on the bus; empty while it is not there
    bool scriptLoaded_ = false;
    std::optional<ViewFacts> active_;
};

}  // namespace vellumor::platform
