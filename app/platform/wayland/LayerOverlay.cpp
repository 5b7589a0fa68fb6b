/*
 * Shows a picture near the bottom of the screen on a layer-shell surface. show() keeps the picture
 * in pending_ and either makes the surface, asks for a new size, or attaches at once when the
 * surface is already configured. In the first two cases the compositor's configure event leads to
 * attachPending(), which copies the picture into shared memory and commits it. Each copy stays in
 * buffers_ until the compositor releases it, even after the surface is gone.
 */
#include "app/platform/wayland/LayerOverlay.h"

#include <wayland-client.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/platform/wayland/WaylandConnection.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"

namespace vellumor::platform {

// One picture in shared memory, freed once the compositor lets go of it.
struct LayerOverlay::ShmBuffer {
    // Not owned; it stays valid because the overlay's destructor clears buffers_.
    LayerOverlay* owner = nullptr;
    wl_buffer* buffer = nullptr;
    void* data = nullptr;
    std::size_t size = 0;

    ~ShmBuffer() {
        if (buffer) wl_buffer_destroy(buffer);
        if (data) ::munmap(data, size);
    }

    // Erasing the entry destroys the very object this event was delivered for, so nothing may
    // touch it afterwards.
    static void onRelease(void* data, wl_buffer*) {
        auto* released = static_cast<ShmBuffer*>(data);
        std::erase_if(released->owner->buffers_,
                      [released](const std::unique_ptr<ShmBuffer>& held) { return held.get() == released; });
    }
};

// The picture as the compositor reads it: premultiplied ARGB in native order, which is what
// wl_shm calls ARGB8888 on a little-endian machine. Null when memory cannot be had.
std::unique_ptr<LayerOverlay::ShmBuffer> LayerOverlay::shmBuffer(const QImage& picture) {
    const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Four bytes a pixel: a picture of 600 by 160 pixels has a stride of 2400 and takes 384000
    // bytes.
    const int stride = pixels.width() * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(pixels.height());
    // Anonymous memory: nothing of it reaches a file system.
    const int fd = ::memfd_create("vellumor-overlay", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
        ::close(fd);
        return nullptr;
    }
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        ::close(fd);
        return nullptr;
    }
    auto* bytes = static_cast<unsigned char*>(data);
    const auto rowBytes = static_cast<std::size_t>(stride);
    // Copied row by row, since a QImage may have a longer stride than the tightly packed buffer.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(bytes + static_cast<std::size_t>(y) * rowBytes, pixels.constScanLine(y), rowBytes);
    wl_shm_pool* pool = wl_shm_create_pool(connection_.shm(), fd, static_cast<std::int32_t>(size));
    ::close(fd);  // the pool holds its own reference
    auto held = std::make_unique<ShmBuffer>();
    held->owner = this;
    held->data = data;
    held->size = size;
    held->buffer = wl_shm_pool_create_buffer(pool, 0, pixels.width(), pixels.height(), stride, WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    static constexpr wl_buffer_listener listener{&ShmBuffer::onRelease};
    // The listener gets the address of the heap object, which stays the same when the unique_ptr
    // moves into buffers_.
    wl_buffer_add_listener(held->buffer, &listener, held.get());
    return held;
}

// All three are needed, and the other methods use them without asking again.
bool LayerOverlay::isOffered(const WaylandConnection& connection) {
    return connection.compositor() && connection.shm() && connection.layerShell();
}

LayerOverlay::LayerOverlay(WaylandConnection& connection) : connection_(connection) {}

LayerOverlay::~LayerOverlay() {
    // The surface goes before the buffers, so that no live surface loses the pixels it shows.
    destroySurface();
    buffers_.clear();
}

void LayerOverlay::show(const QImage& picture, int bottomGap) {
    if (picture.isNull()) return hide();
    // Wayland's buffer scale is a whole number, so the ratio is rounded up: at 1.5 the scale is 2,
    // and 600 by 160 pixels cover 300 by 80 logical ones.
    const int scale = std::max(1, static_cast<int>(std::ceil(picture.devicePixelRatio())));
    const QSize size(picture.width() / scale, picture.height() / scale);
    if (size.isEmpty()) return hide();
    pending_ = picture;
    // Compared before the fields below are overwritten.
    const bool resized = size != size_;
    const bool moved = bottomGap != gap_ || scale != scale_;
    size_ = size;
    gap_ = bottomGap;
    scale_ = scale;
    if (!surface_) {
        makeSurface();
    } else if (resized) {
        // A new size waits for the compositor's configure; a compositor that sends none
        // for a change of margin alone is not waited for.
        place();
    } else {
        if (moved) setPlace();
        // Before the configure has come the picture just waits in pending_, as attaching a buffer
        // earlier is a protocol error. A changed gap goes out with the commit in attachPending().
        if (configured_) attachPending();
    }
    connection_.flush();
}

void LayerOverlay::hide() {
    pending_ = QImage();
    destroySurface();
    connection_.flush();
}

void LayerOverlay::makeSurface() {
    surface_ = wl_compositor_create_surface(connection_.compositor());
    // A null output leaves the choice of screen to the compositor.
    layer_ = zwlr_layer_shell_v1_get_layer_surface(connection_.layerShell(), surface_, nullptr,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "vellumor-notice");
    static constexpr zwlr_layer_surface_v1_listener listener{&onConfigure, &onClosed};
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    zwlr_layer_surface_v1_set_anchor(layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM);
    zwlr_layer_surface_v1_set_keyboard_interactivity(layer_, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
    // Clicks go through to the window below.
    wl_region* nothing = wl_compositor_create_region(connection_.compositor());
    wl_surface_set_input_region(surface_, nothing);
    wl_region_destroy(nothing);
    place();
}

void LayerOverlay::place() {
    // Until the next configure, show() with the same size only replaces pending_, so the latest
    // picture is the one attached.
    configured_ = false;
    setPlace();
    wl_surface_commit(surface_);
}

void LayerOverlay::setPlace() {
    zwlr_layer_surface_v1_set_size(layer_, static_cast<std::uint32_t>(size_.width()),
                                   static_cast<std::uint32_t>(size_.height()));
    // The margins run top, right, bottom, left; only the bottom edge is anchored.
    zwlr_layer_surface_v1_set_margin(layer_, 0, 0, gap_, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= WL_SURFACE_SET_BUFFER_SCALE_SINCE_VERSION)
        wl_surface_set_buffer_scale(surface_, scale_);
}

void LayerOverlay::attachPending() {
    if (pending_.isNull() || !surface_) return;
    std::unique_ptr<ShmBuffer> buffer = shmBuffer(pending_);
    // Nothing is committed without memory, so the picture already shown stays.
    if (!buffer) return;
    wl_surface_attach(surface_, buffer->buffer, 0, 0);
    buffers_.push_back(std::move(buffer));
    // Damage is given in surface coordinates, hence the logical size and not the picture's pixels.
    wl_surface_damage(surface_, 0, 0, size_.width(), size_.height());
    wl_surface_commit(surface_);
}

void LayerOverlay::destroySurface() {
    // The layer role must go before its surface. The null pointers make a second call harmless and
    // let show() start afresh.
    if (layer_) zwlr_layer_surface_v1_destroy(layer_);
    if (surface_) wl_surface_destroy(surface_);
    layer_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
}

void LayerOverlay::onConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t,
                               std::uint32_t) {
    auto* self = static_cast<LayerOverlay*>(data);
    // The acknowledgement must come before the commit that answers this configure. pending_ is
    // kept after attaching, so a later configure draws the same picture again.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    self->configured_ = true;
    self->attachPending();
    self->connection_.flush();
}

void LayerOverlay::onClosed(void* data, zwlr_layer_surface_v1*) {
    // The output went away: the next notice makes a new surface.
    static_cast<LayerOverlay*>(data)->destroySurface();
}

}  // namespace vellumor::platform
