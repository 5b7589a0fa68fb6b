// Which desktop the program runs on, decided once at start from what the session offers.
#pragma once

#include <string>

namespace vellumor::platform {

enum class Desktop {
    x11,                      // an X server, and no Wayland compositor
    wayland,                  // a Wayland compositor that lets a client watch the clipboard
    gnome,                    // GNOME Shell on Wayland, which our extension lets us watch
    waylandWithoutClipboard,  // a Wayland compositor that does not (GNOME, weston)
    none,                     // neither WAYLAND_DISPLAY nor DISPLAY
};

// Asks the compositor on WAYLAND_DISPLAY, if any, for its clipboard protocol, and takes one
// without it in a GNOME session (XDG_CURRENT_DESKTOP) for GNOME Shell; else looks at DISPLAY.
Desktop detectDesktop();

// From now on the factories build the Wayland backend. Without this call they build the
// X11 backend when Qt runs on xcb, and the headless one otherwise.
void useWaylandBackend();
bool usesWaylandBackend();
// From now on the factories build the GNOME backend, which works through our extension.
void useGnomeBackend();
bool usesGnomeBackend();

// On sway, asks for the panel (our window with this title) to float without a border, at
// the pointer or in the middle of the screen with the focus: Wayland windows cannot place
// themselves. On GNOME our extension places and focuses it when it is shown. Elsewhere
// nothing. Cheap when nothing changed since the last call.
void placePanelWindow(const std::string& applicationID, const std::string& title, bool nearPointer);

}  // namespace vellumor::platform
