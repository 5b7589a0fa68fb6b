// The overlay on a compositor with layer-shell (sway and other wlroots compositors, KWin): a
// surface on the overlay layer, anchored to the bottom edge, that asks for no keyboard and
// has an empty input region, so the focus stays where it was and clicks go through.
#pragma once

#include <QImage>
#include <QSize>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/platform/Overlay.h"

struct wl_surface;
struct zwlr_layer_surface_v1;

namespace vellumor::platform {

class WaylandConnection;

class LayerOverlay final : public Overlay {
public:
    static bool isOffered(const WaylandConnection& connection);

    explicit LayerOverlay(WaylandConnection& connection);
    ~LayerOverlay() override;
    LayerOverlay(const LayerOverlay&) = delete;
    LayerOverlay& operator=(const LayerOverlay&) = delete;

    void show(const QImage& picture, int bottomGap) override;
    void hide() override;
    // Each step is a new picture: the compositor has no fade of its own for a client.
    bool fadeOut(std::chrono::milliseconds) override { return false; }

private:
    struct ShmBuffer;
    std::unique_ptr<ShmBuffer> shmBuffer(const QImage& picture);
    void makeSurface();
    void destroySurface();
    // Sends the size and gap and commits them; the compositor answers with a configure.
    void place();
    // The size and gap, applied with the next commit.
    void setPlace();
    void attachPending();

    static void onConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                            std::uint32_t height);
    static void onClosed(void* data, zwlr_layer_surface_v1* layer);

    WaylandConnection& connection_;
    wl_surface* surface_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    bool configured_ = false;
    QSize size_;  // in logical pixels
    int gap_ = 0;
    int scale_ = 1;
    QImage pending_;  // what is to be shown once the compositor has configured the surface
    // The pictures the compositor may still read, each freed when it lets go of it.
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
};

}  // namespace vellumor::platform
