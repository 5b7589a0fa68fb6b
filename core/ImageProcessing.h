// Measuring, converting and thumbnailing copied pictures, and turning one into what a
// history entry stores.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/Privacy.h"

namespace vellumor {

namespace ImageProcessing {

struct PixelSize {
    std::int64_t width = 0;
    std::int64_t height = 0;

    friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// A decoded picture: 8-bit samples, interleaved, rows from the top. One band is grey,
// two grey and alpha, three RGB, four RGBA. bytesPerRow 0 means rows are packed.
struct Bitmap {
    std::int64_t width = 0;
    std::int64_t height = 0;
    int bands = 4;
    std::int64_t bytesPerRow = 0;
    std::span<const std::uint8_t> pixels;
};

// Every function below reads only PNG, JPEG, TIFF, GIF, WebP and HEIF/AVIF; anything
// else gives none. They never throw, log or keep state, and may run on any thread. The
// work is done by the picture library (core/PictureLibrary.h), loaded at the first call;
// when it cannot be loaded, no picture can be read.

// The size of the first image as displayed (width and height swapped for the quarter-turn
// orientations), read from the header without decoding pixels.
std::optional<PixelSize> pixelSize(std::span<const std::uint8_t> bytes);

// PNG input as it is; anything else the first image as stored (its orientation not
// applied), written as PNG.
std::optional<std::vector<std::uint8_t>> pngData(std::span<const std::uint8_t> bytes);

// Like pngData, but a picture that is not PNG is turned upright first, so that the
// stored pixels are the size the picture is displayed at.
std::optional<std::vector<std::uint8_t>> uprightPNGData(std::span<const std::uint8_t> bytes);

// How many bytes of decoded pixels a turned picture is made upright in at a time; at most
// two such bands are held at once, whatever the size of the picture.
inline constexpr std::size_t uprightBandBytes = 96u << 20;

// Receives a PNG piece by piece while it is written; false stops the writer at once.
using PngSink = std::function<bool(std::span<const std::uint8_t> piece)>;

// uprightPNGData given to a sink while it is written, turned in bands of at most bandBytes:
// false when the picture cannot be read or the sink stopped the writer.
bool writeUprightPNG(std::span<const std::uint8_t> bytes, const PngSink& sink,
                     std::size_t bandBytes = uprightBandBytes);

// An oriented copy of the first image whose longer side is at most maxPixels (never
// enlarged), as PNG.
std::optional<std::vector<std::uint8_t>> thumbnailPNG(std::span<const std::uint8_t> bytes,
                                                      std::int64_t maxPixels);

// The bitmap as a PNG file without metadata.
std::optional<std::vector<std::uint8_t>> encodePNG(const Bitmap& bitmap);

// The first image as stored, written as an uncompressed TIFF (for applications that
// paste only TIFF).
std::optional<std::vector<std::uint8_t>> tiffData(std::span<const std::uint8_t> bytes);

// Starts libvips once for the whole process, silenced, without caches and with only the
// loaders of clipboard picture formats allowed; false when it cannot start.
bool libraryReady();

}  // namespace ImageProcessing

// A copied picture ready to become a history entry.
struct PreparedImage {
    std::vector<std::uint8_t> png;
    std::optional<std::vector<std::uint8_t>> thumbnail;
    ImageProcessing::PixelSize size;
    std::string contentHash;  // of the clipboard bytes as received, not of the PNG

    // A prepared picture, or why it is refused (unsupported or tooLarge). The size
    // limits are checked from the bytes and the header before anything is decoded, and
    // the PNG writer stops as soon as it passes the byte limit. A turned picture is made
    // upright in bands, never decoded whole.
    static std::variant<PreparedImage, IgnoreReason> prepare(std::span<const std::uint8_t> bytes);

    friend bool operator==(const PreparedImage&, const PreparedImage&) = default;
};

}  // namespace vellumor
