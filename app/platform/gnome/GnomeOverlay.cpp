#include "app/platform/gnome/GnomeOverlay.h"

#include <QBuffer>
#include <QDBusPendingCall>
#include <QImageWriter>
#include <algorithm>
#include <cmath>

#include "app/platform/gnome/GnomeBridge.h"

namespace vellumor::platform {
namespace {

// The calls wait for no answer: the shell's is of no use to a notice, and the event loop
// must not stand still for it.
constexpr int callTimeoutMs = 2000;

}  // namespace

std::optional<QByteArray> GnomeOverlay::encode(const QImage& picture) {
    if (picture.isNull() || picture.width() > maxWidth || picture.height() > maxHeight) return std::nullopt;
    // A picture of any kind is written as straight RGBA, the one form the extension reads.
    const QImage rgba = picture.convertToFormat(QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(rgba) || bytes.size() > maxBytes) return std::nullopt;
    return bytes;
}

void GnomeOverlay::show(const QImage& picture, int bottomGap) {
    const std::optional<QByteArray> png = encode(picture);
    if (!png || !bridge_.isConnected()) return;
    const auto scale = static_cast<uint>(std::max(1.0, std::round(picture.devicePixelRatio())));
    bridge_.callLater(QStringLiteral("ShowNotice"), {*png, scale, static_cast<uint>(std::max(0, bottomGap))},
                      callTimeoutMs);
    shown_ = true;
}

// Taken away at once: a fade of no length.
void GnomeOverlay::hide() { fadeOut(std::chrono::milliseconds{0}); }

bool GnomeOverlay::fadeOut(std::chrono::milliseconds duration) {
    if (!shown_ || !bridge_.isConnected()) return true;
    shown_ = false;
    bridge_.callLater(QStringLiteral("HideNotice"), {static_cast<uint>(std::max<long long>(0, duration.count()))},
                      callTimeoutMs);
    return true;
}

}  // namespace vellumor::platform
