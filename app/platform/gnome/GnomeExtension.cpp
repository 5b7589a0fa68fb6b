/*
 * Tells what state our extension is in and asks the shell to turn it on, with blocking calls to
 * the shell's extensions service. The shell's own answer comes first; the folders on disk are
 * searched when it gives no facts, to tell an extension that is installed but not loaded from one
 * that is not there. Enabling ends with a fresh status query, so both paths share one reading of
 * the state.
 */
#include "app/platform/gnome/GnomeExtension.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QString>
#include <QStringList>
#include <cstdlib>

#include "app/platform/gnome/GnomeBridge.h"

namespace vellumor::platform::GnomeExtension {
namespace {

const QString shellService = QStringLiteral("org.gnome.Shell");
const QString shellPath = QStringLiteral("/org/gnome/Shell");
const QString extensionsInterface = QStringLiteral("org.gnome.Shell.Extensions");
constexpr int callTimeoutMs = 3000;

// GNOME Shell's extension states (the same numbers from 43 to 49).
constexpr int enabledState = 1;
constexpr int errorState = 3;
constexpr int outOfDateState = 4;

bool installedSomewhere() {
    // Taking the error code keeps exists() from throwing; a folder that cannot be looked into
    // counts as not holding the extension.
    std::error_code ignored;
    for (const auto& folder : folders())
        if (std::filesystem::exists(folder / GnomeBridge::uuid / "metadata.json", ignored)) return true;
    return false;
}

QDBusMessage callShell(QDBusConnection& bus, const QString& method) {
    QDBusMessage message = QDBusMessage::createMethodCall(shellService, shellPath, extensionsInterface, method);
    message << QString::fromLatin1(GnomeBridge::uuid);
    return bus.call(message, QDBus::Block, callTimeoutMs);
}

}  // namespace

std::vector<std::filesystem::path> folders() {
    std::vector<std::filesystem::path> out;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    // A variable that is set but empty counts as unset, here and for XDG_DATA_DIRS below.
    if (dataHome && *dataHome) out.emplace_back(std::filesystem::path(dataHome) / "gnome-shell/extensions");
    else if (home && *home) out.emplace_back(std::filesystem::path(home) / ".local/share/gnome-shell/extensions");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    const QString dirs = dataDirs && *dataDirs ? QString::fromLocal8Bit(dataDirs) : QStringLiteral("/usr/local/share:/usr/share");
    // Empty parts are dropped: "/a::/b" gives two folders, not a relative one between them.
    for (const QString& dir : dirs.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out.emplace_back(std::filesystem::path(dir.toStdString()) / "gnome-shell/extensions");
    return out;
}

Status status(QDBusConnection bus) {
    QDBusConnectionInterface* daemon = bus.isConnected() ? bus.interface() : nullptr;
    if (!daemon || !daemon->isServiceRegistered(shellService).value()) return Status::noShell;
    const QDBusMessage reply = callShell(bus, QStringLiteral("GetExtensionInfo"));
    QVariantMap info;
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        info = qdbus_cast<QVariantMap>(reply.arguments().constFirst());
    // The map is also empty after an error reply or a timeout, so those cases are decided by the
    // files on disk too.
    if (info.isEmpty()) return installedSomewhere() ? Status::unloaded : Status::missing;
    // The state is read as a double, so 1.0 becomes 1. A missing state reads as 0 and falls to
    // disabled.
    switch (static_cast<int>(info.value(QStringLiteral("state")).toDouble())) {
    case enabledState: return Status::enabled;
    case errorState: return Status::failed;
    case outOfDateState: return Status::outOfDate;
    default: return Status::disabled;
    }
}

bool enable(QDBusConnection bus) {
    const QDBusMessage reply = callShell(bus, QStringLiteral("EnableExtension"));
    if (reply.type() != QDBusMessage::ReplyMessage) return false;
    // A reply without error does not prove that the extension runs: it may be out of date or fail
    // to start, so the state is asked again.
    return status(bus) == Status::enabled;
}

}  // namespace vellumor::platform::GnomeExtension
