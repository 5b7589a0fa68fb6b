// Whether GNOME Shell has our extension, and turning it on, through the shell's own
// extensions service (org.gnome.Shell.Extensions on the session bus).
#pragma once

#include <QDBusConnection>
#include <filesystem>
#include <vector>

namespace vellumor::platform::GnomeExtension {

enum class Status {
    enabled,
    disabled,     // the shell has it, and it is off
    outOfDate,    // the shell has it, for other versions of GNOME
    failed,       // the shell has it, and it failed to start
    unloaded,     // installed, but this login's shell has not read it: a new login will
    missing,      // installed nowhere
    noShell,      // GNOME Shell is not on this bus
};

// Where GNOME Shell looks for extensions: the user's folder, then the system's.
std::vector<std::filesystem::path> folders();

Status status(QDBusConnection bus = QDBusConnection::sessionBus());
// Asks the shell to turn the extension on (the user asked for it); true once it is on.
bool enable(QDBusConnection bus = QDBusConnection::sessionBus());

}  // namespace vellumor::platform::GnomeExtension
