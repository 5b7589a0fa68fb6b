// The notice picture as it goes to our GNOME Shell extension: a PNG of the one form the
// extension decodes, refused when it would be too large for it.
#include <gtest/gtest.h>

#include <QImage>
#include <QRandomGenerator>
#include <QtEndian>

#include "app/platform/gnome/GnomeOverlay.h"

namespace vellumor::platform {
namespace {

// The fields of the PNG header the extension checks before it decodes anything.
struct PngHeader {
    quint32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
};

std::optional<PngHeader> header(const QByteArray& png) {
    if (png.size() < 33 || !png.startsWith("\x89PNG\r\n\x1a\n") || png.mid(12, 4) != "IHDR") return std::nullopt;
    const auto* bytes = reinterpret_cast<const uchar*>(png.constData());
    return PngHeader{qFromBigEndian<quint32>(bytes + 16), qFromBigEndian<quint32>(bytes + 20), bytes[24], bytes[25],
                     bytes[28]};
}

TEST(GnomeOverlay, ACardIsSentAsStraightRgbaPngWithItsColoursKept) {
    // As the toast draws it: premultiplied, at twice the scale, with a soft edge.
    QImage card(240, 80, QImage::Format_ARGB32_Premultiplied);
    card.setDevicePixelRatio(2);
    card.fill(Qt::transparent);
    card.setPixelColor(10, 10, QColor(200, 40, 90, 128));
    card.setPixelColor(100, 40, QColor(20, 20, 20, 255));
    const std::optional<QByteArray> png = GnomeOverlay::encode(card);
    ASSERT_TRUE(png);
    const std::optional<PngHeader> fields = header(*png);
    ASSERT_TRUE(fields);
    EXPECT_EQ(fields->width, 240u);
    EXPECT_EQ(fields->height, 80u);
    EXPECT_EQ(fields->depth, 8);
    EXPECT_EQ(fields->colour, 6);  // RGBA
    EXPECT_EQ(fields->interlace, 0);
    const QImage back = QImage::fromData(*png, "PNG").convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), card.size());
    const QColor edge = back.pixelColor(10, 10);
    EXPECT_NEAR(edge.red(), 200, 2);
    EXPECT_NEAR(edge.alpha(), 128, 1);
    EXPECT_EQ(back.pixelColor(100, 40), QColor(20, 20, 20, 255));
    EXPECT_EQ(back.pixelColor(0, 0).alpha(), 0);
}

TEST(GnomeOverlay, PicturesBeyondWhatTheExtensionTakesAreNotSent) {
    QImage noise(GnomeOverlay::maxWidth, GnomeOverlay::maxHeight, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        random.fillRange(reinterpret_cast<quint32*>(noise.scanLine(y)), noise.width());
    const auto blank = [](int width, int height) {
        QImage picture(width, height, QImage::Format_ARGB32);
        picture.fill(Qt::white);
        return picture;
    };
    const struct {
        const char* name;
        QImage picture;
        bool sent;
    } cases[] = {
        {"nothing", QImage(), false},
        {"the largest size", blank(GnomeOverlay::maxWidth, GnomeOverlay::maxHeight), true},
        {"one pixel too wide", blank(GnomeOverlay::maxWidth + 1, 10), false},
        {"one pixel too tall", blank(10, GnomeOverlay::maxHeight + 1), false},
        {"the largest size, too many bytes once written", noise, false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const std::optional<QByteArray> png = GnomeOverlay::encode(each.picture);
        EXPECT_EQ(png.has_value(), each.sent);
        if (png) {
            EXPECT_LE(png->size(), GnomeOverlay::maxBytes);
        }
    }
}

}  // namespace
}  // namespace vellumor::platform
