/*
 * Chooses the overlay by backend, asking for GNOME before Wayland, and gives null when neither is
 * in use or the Wayland connection cannot carry one.
 */
#include "app/platform/Overlay.h"

#include "app/platform/Desktop.h"
#include "app/platform/gnome/GnomeBridge.h"
#include "app/platform/gnome/GnomeOverlay.h"
#include "app/platform/wayland/LayerOverlay.h"
#include "app/platform/wayland/WaylandConnection.h"

namespace vellumor::platform {

std::unique_ptr<Overlay> makeOverlay() {
    if (usesGnomeBackend()) return std::make_unique<GnomeOverlay>(GnomeBridge::shared());
    if (!usesWaylandBackend()) return nullptr;
    WaylandConnection* connection = WaylandConnection::shared();
    // The null test must come first, since isOffered is handed the dereferenced connection.
    if (!connection || !LayerOverlay::isOffered(*connection)) return nullptr;
    return std::make_unique<LayerOverlay>(*connection);
}

}  // namespace vellumor::platform
