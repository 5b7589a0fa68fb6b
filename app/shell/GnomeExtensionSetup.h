// On GNOME the program works through its GNOME Shell extension. Before it starts there,
// this checks that the extension runs; when it is off it says so once, with a button that
// turns it on, and when it is missing it says how to install it. Without the extension
// the program does not pretend to record: it ends.
#pragma once

#include <QMessageBox>
#include <filesystem>

#include "core/Strings.h"

namespace vellumor::GnomeExtensionSetup {

enum class Problem { off, notLoaded, missing, otherVersion };

// The window for a problem, unshown; the caller owns it. A window for an extension that is
// off has the button that turns it on.
QMessageBox* makeAlert(const Strings& strings, Problem problem);

// True when the extension runs and the program may start; otherwise tells the user (the
// window once per problem, a line on standard error every time) and gives false. Needs the
// application object.
bool ready(const Strings& strings, const std::filesystem::path& dataFolder);

// Once this is the copy that runs: true unless the extension refused it (another version
// of the interface, or another program than the one it serves); then it tells the user as
// ready() does and gives false.
bool accepted(const Strings& strings, const std::filesystem::path& dataFolder);

}  // namespace vellumor::GnomeExtensionSetup
