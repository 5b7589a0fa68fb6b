// Preparing a stored picture for the text reader with libvips: one grey band, dark text on
// a light ground, at the size the engine reads best.
#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cmath>

#include "core/pictures/Pictures.h"

namespace vellumor::Pictures {

namespace {

using TextRecognition::Prepared;

// Larger stored pictures are refused rather than read: the engine's memory grows with the
// pixels it is given.
constexpr double maxStoredPixels = 50e6;
// The prepared picture is kept below this many pixels.
constexpr double maxWorkingPixels = 9e6;
// Pictures whose longer side is at most this are taken as drawn at one pixel a point
// (ordinary screens), whose interface text is too small for the engine and is enlarged.
constexpr int smallScreenSide = 2600;

vips::VImage eightBitGrey(vips::VImage image) {
    if (image.format() != VIPS_FORMAT_UCHAR) {
        image = image.cast(VIPS_FORMAT_UCHAR, vips::VImage::option()->set("shift", true));
    }
    if (image.has_alpha()) {
        image = image.flatten(vips::VImage::option()->set("background", std::vector<double>{255.0}));
    }
    if (image.bands() >= 3) {
        // Luma straight from the stored values: a colour-managed conversion costs several
        // times as much and reads no better.
        const auto luma = vips::VImage::new_matrixv(3, 1, 0.299, 0.587, 0.114);
        return image.extract_band(0, vips::VImage::option()->set("n", 3)).recomb(luma).cast(VIPS_FORMAT_UCHAR);
    }
    return image.extract_band(0);
}

// The engine reads dark text on a light ground far better than the reverse, and binarises
// the whole picture at one threshold: light text on a dark theme, a dark side bar or a
// coloured button would come out as solid blocks or vanish. So each pixel becomes its
// distance from the ground around it, dark on white whichever way round the text was. The
// ground is the median over a neighbourhood a few letters wide (of a reduced copy, which
// is cheap): letters cover less than half of it, so they do not move it.
vips::VImage darkTextOnLight(const vips::VImage& grey) {
    constexpr int block = 4, window = 9;
    if (grey.width() < block * window || grey.height() < block * window) {
        return grey.avg() < 128 ? grey.invert() : grey;
    }
    const auto small = grey.shrink(block, block);
    const auto ground = small.rank(window, window, window * window / 2)
                            .zoom(block, block)
                            .embed(0, 0, grey.width(), grey.height(),
                                   vips::VImage::option()->set("extend", VIPS_EXTEND_COPY));
    return (255 - (grey - ground).abs()).cast(VIPS_FORMAT_UCHAR);
}

double workingScale(int width, int height) {
    const double pixels = static_cast<double>(width) * height;
    double scale = std::max(width, height) <= smallScreenSide ? 2.0 : 1.0;
    if (pixels * scale * scale > maxWorkingPixels) scale = std::sqrt(maxWorkingPixels / pixels);
    return scale;
}

// Whether the PNG ends as a whole one does, with its end chunk: the loader, reading from
// memory, would otherwise take a file cut short for a picture with a blank lower part.
bool endsWhole(ByteSpan png) {
    static constexpr std::array<std::uint8_t, 12> end{0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    return png.size() >= end.size() && std::equal(end.begin(), end.end(), png.end() - end.size());
}

}  // namespace

std::optional<Prepared> preparePNG(ByteSpan png) {
    if (!ready() || !endsWhole(png)) return std::nullopt;
    // The bytes stay the caller's; the blob only points at them, for as long as this runs.
    const std::unique_ptr<VipsBlob, void (*)(VipsBlob*)> blob(
        vips_blob_new(nullptr, png.data(), png.size()),
        [](VipsBlob* area) { vips_area_unref(reinterpret_cast<VipsArea*>(area)); });
    try {
        // The stored picture is always a PNG; no other loader is asked.
        // A damaged file is not read in part: what it shows may not be what was copied.
        auto image = vips::VImage::pngload_buffer(blob.get(), vips::VImage::option()
                                                                  ->set("access", VIPS_ACCESS_SEQUENTIAL)
                                                                  ->set("fail_on", VIPS_FAIL_ON_TRUNCATED));
        if (static_cast<double>(image.width()) * image.height() > maxStoredPixels) return std::nullopt;
        // One byte a pixel, held in memory: it is looked at twice.
        image = eightBitGrey(image).copy_memory();

        Prepared prepared;
        prepared.scale = workingScale(image.width(), image.height());
        if (prepared.scale != 1.0) {
            image = image.resize(prepared.scale, vips::VImage::option()->set("kernel", VIPS_KERNEL_LINEAR)).copy_memory();
        }
        image = darkTextOnLight(image);
        prepared.width = image.width();
        prepared.height = image.height();
        std::size_t size = 0;
        const std::unique_ptr<void, decltype(&g_free)> memory(image.write_to_memory(&size), g_free);
        const auto* bytes = static_cast<const std::uint8_t*>(memory.get());
        if (size != static_cast<std::size_t>(prepared.width) * prepared.height) return std::nullopt;
        prepared.pixels.assign(bytes, bytes + size);
        return prepared;
    } catch (...) {
        vips_error_clear();
        return std::nullopt;
    }
}

}  // namespace vellumor::Pictures
