// The overlay on GNOME, which offers clients none: our extension draws the picture in the
// shell itself, above every window, where it takes neither the keyboard nor the pointer,
// and fades it there.
#pragma once

#include <QByteArray>
#include <QImage>
#include <optional>

#include "app/platform/Overlay.h"

namespace vellumor::platform {

class GnomeBridge;

class GnomeOverlay final : public Overlay {
public:
    // The largest picture the extension takes, in device pixels and in encoded bytes: a
    // notice card at four times the scale fits with room to spare.
    static constexpr int maxWidth = 2560;
    static constexpr int maxHeight = 640;
    static constexpr int maxBytes = 2 * 1024 * 1024;

    // The picture as the extension takes it: PNG, 8-bit RGBA, not interlaced; none when it
    // is empty or larger than the limits above.
    static std::optional<QByteArray> encode(const QImage& picture);

    explicit GnomeOverlay(GnomeBridge& bridge) : bridge_(bridge) {}

    void show(const QImage& picture, int bottomGap) override;
    void hide() override;
    bool fadeOut(std::chrono::milliseconds duration) override;

private:
    GnomeBridge& bridge_;
    bool shown_ = false;
};

}  // namespace vellumor::platform
