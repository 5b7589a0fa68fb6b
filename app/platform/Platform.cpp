// The factories: each builds the backend of the desktop in use.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QRegularExpression>
#include <cstdlib>
#include <optional>

#include "app/platform/Applications.h"
#include "app/platform/Desktop.h"
#include "app/platform/GlobalShortcut.h"
#include "app/platform/KeySender.h"
#include "app/platform/Pasteboard.h"
#include "app/platform/gnome/GnomeApplications.h"
#include "app/platform/gnome/GnomeBridge.h"
#include "app/platform/gnome/GnomeGlobalShortcut.h"
#include "app/platform/gnome/GnomeKeySender.h"
#include "app/platform/gnome/GnomePasteboard.h"
#include "app/platform/headless/FilePasteboard.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/platform/headless/HeadlessGlobalShortcut.h"
#include "app/platform/headless/HeadlessKeySender.h"
#include "app/platform/wayland/KGlobalAccelShortcut.h"
#include "app/platform/wayland/KWinFakeInputKeySender.h"
#include "app/platform/wayland/KWinApplications.h"
#include "app/platform/wayland/RemoteDesktopKeySender.h"
#include "app/platform/wayland/RemoteDesktopPortal.h"
#include "app/platform/wayland/SwayApplications.h"
#include "app/platform/wayland/SwayFrontWindow.h"
#include "app/platform/wayland/SwayGlobalShortcut.h"
#include "app/platform/wayland/SwayIpc.h"
#include "app/platform/wayland/ToplevelApplications.h"
#include "app/platform/wayland/UnavailableGlobalShortcut.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "app/platform/wayland/WaylandKeySender.h"
#include "app/platform/wayland/WaylandPasteboard.h"
#include "app/platform/x11/X11Applications.h"
#include "app/platform/x11/X11GlobalShortcut.h"
#include "app/platform/x11/X11KeySender.h"
#include "app/platform/x11/X11Pasteboard.h"
#include "core/Store.h"

namespace vellumor::platform {
namespace {

bool waylandChosen = false;
bool gnomeChosen = false;

bool environmentSet(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Whether the session says it is GNOME's ("GNOME", "ubuntu:GNOME", ...).
bool inGnomeSession() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    if (!desktops) return false;
    for (const QString& name : QString::fromLocal8Bit(desktops).split(QLatin1Char(':')))
        if (name.compare(QLatin1String("GNOME"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool onX11() { return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb"); }

// The Wayland backend, when it was chosen and the compositor still answers.
WaylandConnection* wayland() { return waylandChosen ? WaylandConnection::shared() : nullptr; }

// sway's IPC socket, when sway is the compositor and answers on it; asked once.
const std::optional<std::string>& swaySocket() {
    static const std::optional<std::string> socket = []() -> std::optional<std::string> {
        auto named = SwayIpc::socketFromEnvironment();
        if (named && SwayIpc(*named).version()) return named;
        return std::nullopt;
    }();
    return socket;
}

// The window list that comes in the same stream as the selection's events, where the
// compositor offers one. KWin's reports come over the bus into the event loop, where the
// notice is queued behind them: there the monitor asks its applications at the notice.
std::unique_ptr<FrontWindowSource> listedFrontWindow(WaylandConnection& connection) {
    if (!connection.offersForeignToplevels() || KWinApplications::isAvailable()) return nullptr;
    return std::make_unique<ToplevelApplications>(connection);
}

// Who tells the window in front as the compositor announces a change of the clipboard.
std::unique_ptr<FrontWindowSource> frontWindowSource(WaylandConnection& connection) {
    if (const auto& socket = swaySocket()) return std::make_unique<SwayFrontWindow>(connection, *socket);
    return listedFrontWindow(connection);
}

}  // namespace

Desktop detectDesktop() {
    // The connection asked here is the one the Wayland backend goes on to use.
    if (environmentSet("WAYLAND_DISPLAY")) {
        if (auto* connection = WaylandConnection::shared()) {
            if (connection->dataControl()) return Desktop::wayland;
            return inGnomeSession() ? Desktop::gnome : Desktop::waylandWithoutClipboard;
        }
    }
    return environmentSet("DISPLAY") ? Desktop::x11 : Desktop::none;
}

void useWaylandBackend() { waylandChosen = true; }
bool usesWaylandBackend() { return waylandChosen; }
void useGnomeBackend() { gnomeChosen = true; }
bool usesGnomeBackend() { return gnomeChosen; }

void placePanelWindow(const std::string& applicationID, const std::string& title, bool nearPointer) {
    if (gnomeChosen) {
        // Told at every show: a GNOME Shell started anew knows nothing of the last time.
        GnomeBridge::shared().call(QStringLiteral("PlaceWindows"), {QString::fromStdString(title), nearPointer});
        return;
    }
    static std::optional<bool> placedNearPointer;
    if (!waylandChosen || placedNearPointer == nearPointer) return;
    const auto& socket = swaySocket();
    if (!socket) return;
    // Criteria are regular expressions: the id's dots are escaped, and both are fixed
    // texts of ours, never outside input. The commands are quoted so that the rule keeps
    // all of them; a later rule's position wins over an earlier one's.
    const QString id = QRegularExpression::escape(QString::fromStdString(applicationID));
    const QString name = QRegularExpression::escape(QString::fromStdString(title));
    const QString rule = QStringLiteral("for_window [app_id=\"^%1$\" title=\"^%2$\"] "
                                        "\"floating enable, border none, move position %3\"")
                             .arg(id, name, nearPointer ? QStringLiteral("cursor") : QStringLiteral("center"));
    if (SwayIpc(*socket).runCommand(rule.toStdString()).success) placedNearPointer = nearPointer;
}

std::unique_ptr<Pasteboard> makeWatchedPasteboard() {
    const char* name = std::getenv("VELLUMOR_PASTEBOARD");
    if (name && *name) return std::make_unique<FilePasteboard>(FilePasteboard::named(name));
    if (gnomeChosen) return std::make_unique<GnomePasteboard>(GnomeBridge::shared());
    if (auto* connection = wayland())
        return std::make_unique<WaylandPasteboard>(*connection, WaylandPasteboard::Bounds{},
                                                   frontWindowSource(*connection));
    if (onX11()) return std::make_unique<X11Pasteboard>();
    // Without a desktop clipboard (the offscreen platform), a private one stands in.
    return std::make_unique<FilePasteboard>(FilePasteboard::named("default"));
}

std::unique_ptr<Pasteboard> makeWatchedMouseSelection() {
    const char* name = std::getenv("VELLUMOR_PASTEBOARD");
    if (name && *name) return nullptr;
    // An owner that stalls holds the event loop, and with it the clipboard's recording, a
    // quarter of a second at most per read, and a selection is read once it rests.
    const SelectionReader::Bounds bounds{std::chrono::milliseconds(250), std::chrono::milliseconds(1000)};
    if (gnomeChosen) {
        // The extension reports the window in front with each step, as for the clipboard.
        return std::make_unique<GnomePasteboard>(GnomeBridge::shared(), bounds, Selection::primary);
    }
    // The window in front is noted as each step is announced, from the window list that
    // comes in the same stream: it costs no request, where asking sway at every step of a
    // drag would. On KWin, whose reports come over the bus, the monitor asks at its notice.
    if (auto* connection = wayland()) {
        auto selection = std::make_unique<WaylandPasteboard>(*connection, bounds, listedFrontWindow(*connection),
                                                             Selection::primary);
        return selection->isWatching() ? std::move(selection) : nullptr;
    }
    if (onX11()) return std::make_unique<X11Pasteboard>(bounds, Selection::primary);
    return nullptr;
}

std::unique_ptr<Applications> makeApplications() {
    if (gnomeChosen) return std::make_unique<GnomeApplications>(GnomeBridge::shared());
    if (auto* connection = wayland()) {
        if (const auto& socket = swaySocket()) return std::make_unique<SwayApplications>(*socket);
        // Plasma: KWin lists its windows to no client, but runs a script that tells us.
        if (KWinApplications::isAvailable()) return std::make_unique<KWinApplications>();
        return std::make_unique<ToplevelApplications>(*connection);
    }
    if (onX11()) return std::make_unique<X11Applications>();
    return std::make_unique<HeadlessApplications>();
}

std::unique_ptr<GlobalShortcut> makeGlobalShortcut(ShortcutAction action) {
    const bool pasteNext = action == ShortcutAction::pasteNext;
    if (gnomeChosen) {
        return std::make_unique<GnomeGlobalShortcut>(
            GnomeBridge::shared(),
            QString::fromLatin1(pasteNext ? GnomeGlobalShortcut::pasteNextName : GnomeGlobalShortcut::panelName));
    }
    if (wayland()) {
        if (const auto& socket = swaySocket()) {
            // A sway binding starts the program again, which hands the press to this copy.
            return std::make_unique<SwayGlobalShortcut>(
                *socket, QCoreApplication::applicationFilePath().toStdString(),
                pasteNext ? SwayGlobalShortcut::pasteNextArgument : SwayGlobalShortcut::toggleArgument);
        }
        if (KGlobalAccelShortcut::isAvailable()) {
            if (pasteNext)
                return std::make_unique<KGlobalAccelShortcut>(QDBusConnection::sessionBus(), QStringLiteral("paste-next"),
                                                              QStringLiteral("Vellumor: Paste next"));
            return std::make_unique<KGlobalAccelShortcut>();
        }
        return std::make_unique<UnavailableGlobalShortcut>();
    }
    if (onX11()) return std::make_unique<X11GlobalShortcut>();
    return std::make_unique<HeadlessGlobalShortcut>();
}

std::unique_ptr<KeySender> makeKeySender() {
    if (gnomeChosen) return std::make_unique<GnomeKeySender>(GnomeBridge::shared());
    if (auto* connection = wayland()) {
        if (connection->virtualKeyboard()) return std::make_unique<WaylandKeySender>(*connection);
        // Plasma: KWin has no virtual keyboard for clients, but fake input for the programs
        // its desktop entries allow, and on Plasma 6 the RemoteDesktop portal for a program
        // the user allows once.
        if (connection->fakeInput()) return std::make_unique<KWinFakeInputKeySender>(*connection);
        if (RemoteDesktopPortal::offersKeyboard())
            return std::make_unique<RemoteDesktopKeySender>(
                QDBusConnection::sessionBus(),
                RemoteDesktopGrant(Store::defaultDirectory(Store::processEnvironment())), connection);
        // Copy-only: it types nothing without a virtual keyboard.
        return std::make_unique<WaylandKeySender>(*connection);
    }
    if (onX11()) return std::make_unique<X11KeySender>();
    return std::make_unique<HeadlessKeySender>();
}

}  // namespace vellumor::platform
