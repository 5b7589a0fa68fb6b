// Applications on KDE Plasma's Wayland session. KWin tells no client which window is
// active, but it runs scripts: a small script of ours reports every activation back to
// us over the session bus, and the last report answers for the application in front.
//
// Any process of the session can ask KWin to unload a script, or to run one of its own
// that calls us. So the script is loaded under a name nobody can guess, carries a secret
// of this load that every report must send back, and is checked to be still loaded each
// time the window in front is asked for (and every few seconds), and loaded again when it
// is not. While KWin does not run it, no window is known to be in front: a copy is then
// from an unknown application, which the excluded list cannot keep out; only the marks an
// application puts on its copies (concealed, transient) still do.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <optional>

#include "app/platform/DesktopApplications.h"
#include "app/platform/wayland/ViewIdentity.h"

namespace vellumor::platform {

class KWinApplications final : public QObject, public DesktopApplications, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.vellumor.Vellumor.ActiveWindow")

public:
    // Loads the script into the KWin on this bus, and again whenever KWin starts anew or
    // the script is found gone; knows no window while KWin or the script is not there.
    explicit KWinApplications(QDBusConnection bus = QDBusConnection::sessionBus());
    ~KWinApplications() override;
    KWinApplications(const KWinApplications&) = delete;
    KWinApplications& operator=(const KWinApplications&) = delete;

    // Whether KWin runs on this bus.
    static bool isAvailable(QDBusConnection bus = QDBusConnection::sessionBus());

    std::optional<RunningApplication> frontmost() override;
    std::optional<RunningApplication> running(const std::string& bundleID) override;
    // KWin lets no client raise another's window: true while the window's process runs,
    // as KWin gives it the focus back by itself once our panel is gone.
    bool activate(const RunningApplication& application) override;

public Q_SLOTS:
    // The script's call: the secret it was given, then the active window's desktop file
    // name, resource class and name, and process id (all empty when no window is active).
    // Accepted only from KWin, with the secret of the script loaded last.
    Q_SCRIPTABLE void activated(const QString& secret, const QString& desktopFileName,
                                const QString& resourceClass, const QString& resourceName, const QString& pid);

private:
    void onKWinOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    void loadScript();
    // Loads and runs the script once; gives its name when KWin loaded it, whether it runs
    // (then it is ours to keep) or not.
    std::optional<QString> loadAndRun(const std::filesystem::path& file);
    bool runScript(int scriptID);
    void unloadScript();
    // Whether KWin still holds our script; when it does not, what it reported is forgotten.
    bool confirmScript();
    // The same, asked without waiting; loads the script again when it is gone.
    void checkScriptLater();
    QDBusMessage callKWin(const QString& path, const QString& interface, const QString& method,
                          const QVariantList& arguments, int timeoutMs) const;

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    QString kwinOwner_;  // KWin's unique name on the bus; empty while it is not there
    // The loaded script's name and secret, new at each load; empty while none is loaded.
    QString pluginName_, secret_;
    QTimer check_;
    bool checking_ = false;  // an answer to the timer's check is awaited
    bool reported_ = false;  // the script loaded last has reported
    std::optional<ViewFacts> active_;
};

}  // namespace vellumor::platform
