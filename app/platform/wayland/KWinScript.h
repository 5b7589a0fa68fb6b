// The KWin script that reports the active window back to us.
#pragma once

#include <optional>
#include <string>

namespace vellumor::platform::KWinScript {

// Where the script calls: a bus name, an object path and an interface of ours, and the
// secret that every call carries, so that we can tell our script from any other.
struct Callback {
    std::string service, path, interface, secret;
};

// The script's text (JavaScript), for KWin 5 and 6. It reports the window that is active
// when it starts and each one activated later, calling `activated` with five strings: the
// secret, desktop file name, resource class, resource name and process id; never the
// title, which may name the user's documents. None when a name or the secret holds a
// character that has no place in a D-Bus name, so that neither can change the script.
std::optional<std::string> activeWindowReporter(const Callback& callback);

}  // namespace vellumor::platform::KWinScript
