// The tray icon on the panels it meets: dark and light, recording and paused.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "app/shared/MenuBarIcon.h"

namespace vellumor {
namespace {

double luminance(QColor color) {
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

double contrast(QColor a, QColor b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The icon as a panel of this colour shows it, at the usual 22 pixels.
QImage onPanel(bool paused, QColor panel) {
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(panel);
    QPainter painter(&image);
    MenuBarIcon::makeTile(paused).paint(&painter, image.rect());
    return image;
}

// The share of the square that stands out from the panel as non-text graphics must (3:1).
double visibleShare(const QImage& image, QColor panel) {
    int visible = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) visible += contrast(image.pixelColor(x, y), panel) >= 3.0;
    return double(visible) / (image.width() * image.height());
}

TEST(TrayIcon, StandsOutOnDarkAndLightPanels) {
    struct Panel {
        QColor color;
        double wholeTile;  // the share of the square that must stand out
    };
    // On the usual dark and light panels the whole tile stands out; on a mid-grey one at
    // least the drawing does.
    const Panel panels[] = {{Qt::black, 0.35},          {QColor(0x22, 0x22, 0x22), 0.35}, {Qt::white, 0.35},
                            {QColor(0xee, 0xee, 0xee), 0.35}, {QColor(0x3c, 0x3f, 0x41), 0.15},
                            {QColor(0xd6, 0xd6, 0xd6), 0.15}};
    for (bool paused : {false, true})
        for (const Panel& panel : panels) {
            SCOPED_TRACE(::testing::Message() << (paused ? "paused on " : "recording on ")
                                              << panel.color.name().toStdString());
            EXPECT_GE(visibleShare(onPanel(paused, panel.color), panel.color), panel.wholeTile);
        }
}

TEST(TrayIcon, TheDrawingStandsOutOnItsTile) {
    for (bool paused : {false, true}) {
        const QImage image = onPanel(paused, Qt::black);
        // The clip, at the top of the drawing, in the middle of the tile.
        const QColor clip = image.pixelColor(11, 3);
        EXPECT_GE(contrast(clip, MenuBarIcon::tileColor(paused)), paused ? 2.0 : 3.0) << paused;
    }
}

TEST(TrayIcon, PausedLooksDifferent) {
    const QColor recording = onPanel(false, Qt::white).pixelColor(2, 11);
    const QColor paused = onPanel(true, Qt::white).pixelColor(2, 11);
    EXPECT_EQ(recording, MenuBarIcon::tileColor(false));
    EXPECT_EQ(paused, MenuBarIcon::tileColor(true));
    EXPECT_GT(recording.hsvSaturationF(), 0.4);
    EXPECT_LT(paused.hsvSaturationF(), 0.05);
}

}  // namespace
}  // namespace vellumor
