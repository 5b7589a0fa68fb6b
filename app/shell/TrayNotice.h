// Desktops without a tray host (GNOME without its AppIndicator extension, some Wayland
// compositors) show no tray icon at all: the program says once how to reach it instead.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "core/Strings.h"

class QMessageBox;

namespace vellumor::TrayNotice {

// A tray host often starts after the programs of the session: it gets this long first.
inline constexpr std::chrono::seconds hostGrace{3};

// Whether the desktop shows tray icons: a StatusNotifierItem host on the session bus, or
// the owner of the X11 system tray selection.
bool hostAvailable();

// The window that tells how to reach the program, `shortcut` being the panel's shortcut
// as the user writes it.
QMessageBox* makeAlert(const Strings& strings, const std::string& shortcut);

// Shows the window, not modal, the first time for this data folder; later calls do nothing.
// Gives the window, or none.
QMessageBox* tellOnce(const Strings& strings, const std::string& shortcut, const std::filesystem::path& dataFolder);

}  // namespace vellumor::TrayNotice
