// The program's end of the bridge to our GNOME Shell extension: it owns the program's bus
// name, registers with the extension, and takes its notices, which come as calls to this
// connection alone and are accepted only from the connection that owns org.gnome.Shell.
// When GNOME Shell restarts, or the extension is enabled again, it registers anew.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QObject>
#include <QVariantMap>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vellumor::platform {

// One announcement of the clipboard or of the mouse selection, as the extension reports it.
struct GnomeClipboardNotice {
    std::uint64_t serial = 0;
    // "new", "own" (our write), "restated" (the same content announced again), "emptied"
    std::string kind;
    std::vector<std::string> mimeTypes;
    QVariantMap origin;  // the window in front at the notice; "locked" while the screen is locked
};

class GnomeBridge final : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "app.vellumor.BridgeClient1")

public:
    static constexpr std::uint32_t version = 2;
    static constexpr char uuid[] = "vellumor-bridge@vellumor.app";

    enum class State { connected, absent, otherVersion, refused };

    explicit GnomeBridge(QDBusConnection bus = QDBusConnection::sessionBus());
    ~GnomeBridge() override;
    GnomeBridge(const GnomeBridge&) = delete;
    GnomeBridge& operator=(const GnomeBridge&) = delete;

    // The program's one bridge, made at the first call.
    static GnomeBridge& shared();

    State state() const { return state_; }
    bool isConnected() const { return state_ == State::connected; }
    // What the extension said when it refused us (another version, another program).
    const QString& refusal() const { return refusal_; }

    // A call to the extension, waiting at most `timeoutMs`; an error reply when it is not
    // connected.
    QDBusMessage call(const QString& method, const QVariantList& arguments, int timeoutMs = 1000) const;
    // The first value of the extension's answer to a call; invalid when the call failed or
    // the answer holds none.
    QVariant ask(const QString& method, const QVariantList& arguments = {}, int timeoutMs = 1000) const;
    // A call whose reply comes later (see QDBusPendingCall::isFinished).
    QDBusPendingCall callLater(const QString& method, const QVariantList& arguments, int timeoutMs) const;

    // Called on the main thread for each notice: of the clipboard, and of the mouse
    // selection while it is watched (the extension's WatchPrimary).
    std::function<void(const GnomeClipboardNotice&)> onClipboardChanged;
    std::function<void(const GnomeClipboardNotice&)> onPrimaryChanged;
    // Called for each press of the shortcut held under this name (see SetShortcut), after
    // the extension's call has been answered.
    void setOnShortcutPressed(const QString& name, std::function<void()> onPress);

    // Takes the notices that have arrived but not yet been delivered.
    void deliverArrived();

Q_SIGNALS:
    // The bridge is connected again: the extension then holds none of what it was given
    // before (shortcuts, the watch on the mouse selection).
    void connected();

public Q_SLOTS:
    // The extension's calls.
    Q_SCRIPTABLE void ClipboardChanged(qulonglong serial, const QString& kind, const QStringList& mimeTypes,
                                       const QVariantMap& origin);
    Q_SCRIPTABLE void PrimaryChanged(qulonglong serial, const QString& kind, const QStringList& mimeTypes,
                                     const QVariantMap& origin);
    Q_SCRIPTABLE void ShortcutPressed(const QString& name);
    Q_SCRIPTABLE void Closing();

private:
    void onShellOwnerChanged(const QString& service, const QString& oldOwner, const QString& newOwner);
    Q_SLOT void onReady(uint bridgeVersion);
    bool fromShell();
    void connectToExtension();
    QDBusMessage methodCall(const QString& method, const QVariantList& arguments) const;

    QDBusConnection bus_;
    QDBusServiceWatcher watcher_;
    QString shellOwner_;  // empty while GNOME Shell is not on the bus
    State state_ = State::absent;
    QString refusal_;
    std::map<QString, std::function<void()>> shortcutPresses_;
};

}  // namespace vellumor::platform
