#include "core/ImageProcessing.h"

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <limits>
#include <string_view>

#include "core/Classifier.h"
#include "core/Models.h"

namespace vellumor {

namespace {

using Bytes = std::vector<std::uint8_t>;

void discardLogMessage(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// Clipboard bytes come from any application, so only the loaders of the picture formats
// applications actually put on a clipboard may look at them; document and general-purpose
// converters (PDF, SVG, ImageMagick, ...) stay blocked.
constexpr std::array allowedLoaders{
    "VipsForeignLoadPng", "VipsForeignLoadJpeg", "VipsForeignLoadTiff",
    "VipsForeignLoadNsgif", "VipsForeignLoadWebp", "VipsForeignLoadHeif",
};

bool startVips() {
    // Nothing is logged: libvips and the codecs it drives report through this domain,
    // already while the library starts.
    g_log_set_handler("VIPS", static_cast<GLogLevelFlags>(G_LOG_LEVEL_MASK & ~G_LOG_LEVEL_ERROR),
                      discardLogMessage, nullptr);
    if (VIPS_INIT("vellumor") != 0) {
        vips_error_clear();
        return false;
    }
    // Every picture is seen once; a cache would only hold memory.
    vips_cache_set_max(0);
    vips_cache_set_max_mem(0);
    vips_cache_set_max_files(0);
    vips_block_untrusted_set(TRUE);
    vips_operation_block_set("VipsForeignLoad", TRUE);
    for (const char* loader : allowedLoaders) vips_operation_block_set(loader, FALSE);
    return true;
}

bool vipsReady() {
    static const bool ready = startVips();
    return ready;
}

// Runs an image operation; any failure of the library becomes none.
template <typename Work>
auto guarded(Work&& work) -> decltype(work()) {
    if (!vipsReady()) return std::nullopt;
    try {
        return work();
    } catch (...) {
        vips_error_clear();
        return std::nullopt;
    }
}

std::optional<std::string_view> loaderName(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    const char* name = vips_foreign_find_load_buffer(bytes.data(), bytes.size());
    if (!name) {
        vips_error_clear();
        return std::nullopt;
    }
    return std::string_view(name);
}

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

vips::VImage open(std::span<const std::uint8_t> bytes, VipsAccess access = VIPS_ACCESS_SEQUENTIAL) {
    return vips::VImage::new_from_buffer(bytes.data(), bytes.size(), "",
                                         vips::VImage::option()->set("access", access));
}

bool isTurned(const vips::VImage& image) {
    return image.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT && image.get_int(VIPS_META_ORIENTATION) > 1;
}

Bytes takeBlob(VipsBlob* blob) {
    const auto* area = reinterpret_cast<const VipsArea*>(blob);
    const auto* data = static_cast<const std::uint8_t*>(area->data);
    Bytes bytes(data, data + area->length);
    vips_area_unref(reinterpret_cast<VipsArea*>(blob));
    return bytes;
}

struct PngSettings {
    int compression = 6;
    VipsForeignPngFilter filter = VIPS_FOREIGN_PNG_FILTER_NONE;
    double expectedRatio = 0;  // of the PNG to the raw pixels, when known
};

gint64 appendToBytes(VipsTargetCustom*, const void* data, gint64 length, void* bytes) {
    const auto* begin = static_cast<const std::uint8_t*>(data);
    try {
        static_cast<Bytes*>(bytes)->insert(static_cast<Bytes*>(bytes)->end(), begin, begin + length);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return length;
}

// No metadata is written: the stored picture must not carry an orientation of its own.
// Written straight into the vector, with room for the expected size made at once, since
// copying a large PNG as it grows costs about as much as compressing it quickly.
Bytes savePNG(const vips::VImage& image, PngSettings settings = {}) {
    Bytes bytes;
    const double raw = static_cast<double>(image.width()) * image.height() * image.bands() *
                       (image.format() == VIPS_FORMAT_UCHAR ? 1 : 2);
    if (settings.expectedRatio > 0) bytes.reserve(static_cast<std::size_t>(raw * settings.expectedRatio * 1.05) + 4096);
    const vips::VTarget target(VIPS_TARGET(vips_target_custom_new()));
    g_signal_connect(target.get_target(), "write", G_CALLBACK(appendToBytes), &bytes);
    image.pngsave_target(target, vips::VImage::option()
                                     ->set("strip", true)
                                     ->set("compression", settings.compression)
                                     ->set("filter", settings.filter));
    return bytes;
}

// How a converted picture is written, from measurements of 12-megapixel photographs,
// 4K screenshots and A4 scans (bench/image_bench.cpp, BM_PngSettings). Against the
// library's defaults (compression 6, no row filter): on photographs the "sub" filter at
// compression 1 is 5 % smaller in a third of the time; grainy scans do best without a
// filter, where compression 3 is 4 % smaller and four times as quick (1 and 2 are 10 %
// larger); flat graphics such as screenshots gain most from "sub" at 6, which is quick
// for them anyway. So a band of rows is written both ways first and the settings follow.
PngSettings chooseSettings(std::span<const std::uint8_t> bytes) {
    const PngSettings fallback{3, VIPS_FOREIGN_PNG_FILTER_NONE};
    const vips::VImage image = open(bytes);
    const int rows = std::min(image.height(), 48);
    // A band an eighth of the way down: away from title bars and skies, and a sequential
    // decode only has to read that far.
    const int top = std::min(image.height() / 8, image.height() - rows);
    const vips::VImage band = image.extract_area(0, top, image.width(), rows).copy_memory();
    const std::size_t raw = static_cast<std::size_t>(band.width()) * static_cast<std::size_t>(band.height()) *
                            static_cast<std::size_t>(band.bands()) * (band.format() == VIPS_FORMAT_UCHAR ? 1 : 2);
    if (raw == 0) return fallback;
    const std::size_t none = savePNG(band, {3, VIPS_FOREIGN_PNG_FILTER_NONE}).size();
    const std::size_t sub = savePNG(band, {3, VIPS_FOREIGN_PNG_FILTER_SUB}).size();
    const VipsForeignPngFilter filter = sub < none ? VIPS_FOREIGN_PNG_FILTER_SUB : VIPS_FOREIGN_PNG_FILTER_NONE;
    const double ratio = static_cast<double>(std::min(none, sub)) / static_cast<double>(raw);
    if (ratio < 0.25) return {6, filter, ratio};
    return {filter == VIPS_FOREIGN_PNG_FILTER_SUB ? 1 : 3, filter, ratio};
}

}  // namespace

namespace ImageProcessing {

std::optional<PixelSize> pixelSize(std::span<const std::uint8_t> bytes) {
    return guarded([&]() -> std::optional<PixelSize> {
        if (!loaderName(bytes)) return std::nullopt;
        const vips::VImage image = open(bytes);  // reads the header only
        PixelSize size{image.width(), image.height()};
        if (size.width <= 0 || size.height <= 0) return std::nullopt;
        if (image.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT) {
            const int orientation = image.get_int(VIPS_META_ORIENTATION);
            if (orientation >= 5 && orientation <= 8) std::swap(size.width, size.height);
        }
        return size;
    });
}

namespace {

std::optional<Bytes> convertedPNG(std::span<const std::uint8_t> bytes, bool upright) {
    return guarded([&]() -> std::optional<Bytes> {
        const auto loader = loaderName(bytes);
        if (!loader) return std::nullopt;
        // A PNG is stored exactly as it was copied.
        if (startsWith(*loader, "VipsForeignLoadPng")) return Bytes(bytes.begin(), bytes.end());
        const PngSettings settings = chooseSettings(bytes);
        const vips::VImage image = open(bytes);
        // Turning needs the whole picture at hand, so only a turned one is read that way.
        if (upright && isTurned(image)) return savePNG(open(bytes, VIPS_ACCESS_RANDOM).autorot(), settings);
        return savePNG(image, settings);
    });
}

}  // namespace

std::optional<Bytes> pngData(std::span<const std::uint8_t> bytes) { return convertedPNG(bytes, false); }

std::optional<Bytes> uprightPNGData(std::span<const std::uint8_t> bytes) { return convertedPNG(bytes, true); }

std::optional<Bytes> thumbnailPNG(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
    return guarded([&]() -> std::optional<Bytes> {
        if (maxPixels <= 0 || maxPixels > VIPS_MAX_COORD) return std::nullopt;
        const auto loader = loaderName(bytes);
        if (!loader) return std::nullopt;
        const int side = static_cast<int>(maxPixels);
        auto options = [side] {
            return vips::VImage::option()->set("height", side)->set("size", VIPS_SIZE_DOWN);
        };
        // The HEIF loader would start from a thumbnail embedded in the file, which need
        // not match the picture; start from the full picture instead.
        if (startsWith(*loader, "VipsForeignLoadHeif")) {
            return savePNG(open(bytes).autorot().thumbnail_image(side, options()));
        }
        VipsBlob* blob = vips_blob_new(nullptr, bytes.data(), bytes.size());
        try {
            const vips::VImage thumbnail = vips::VImage::thumbnail_buffer(blob, side, options());
            Bytes png = savePNG(thumbnail);
            vips_area_unref(reinterpret_cast<VipsArea*>(blob));
            return png;
        } catch (...) {
            vips_area_unref(reinterpret_cast<VipsArea*>(blob));
            throw;
        }
    });
}

std::optional<Bytes> encodePNG(const Bitmap& bitmap) {
    return guarded([&]() -> std::optional<Bytes> {
        if (bitmap.width <= 0 || bitmap.height <= 0 || bitmap.width > VIPS_MAX_COORD ||
            bitmap.height > VIPS_MAX_COORD || bitmap.bands < 1 || bitmap.bands > 4) {
            return std::nullopt;
        }
        const std::int64_t packedRow = bitmap.width * bitmap.bands;
        const std::int64_t stride = bitmap.bytesPerRow == 0 ? packedRow : bitmap.bytesPerRow;
        if (stride < packedRow) return std::nullopt;
        const std::int64_t needed = stride * (bitmap.height - 1) + packedRow;
        if (static_cast<std::uint64_t>(needed) > bitmap.pixels.size()) return std::nullopt;

        Bytes packed;
        const std::uint8_t* pixels = bitmap.pixels.data();
        if (stride != packedRow) {
            packed.resize(static_cast<std::size_t>(packedRow * bitmap.height));
            for (std::int64_t row = 0; row < bitmap.height; ++row) {
                std::memcpy(packed.data() + row * packedRow, pixels + row * stride,
                            static_cast<std::size_t>(packedRow));
            }
            pixels = packed.data();
        }
        // libvips only reads from the memory it is given here.
        const vips::VImage image = vips::VImage::new_from_memory(
            const_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(packedRow * bitmap.height),
            static_cast<int>(bitmap.width), static_cast<int>(bitmap.height), bitmap.bands,
            VIPS_FORMAT_UCHAR);
        return savePNG(image.copy(vips::VImage::option()->set(
            "interpretation", bitmap.bands <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB)));
    });
}

std::optional<Bytes> tiffData(std::span<const std::uint8_t> bytes) {
    return guarded([&]() -> std::optional<Bytes> {
        if (!loaderName(bytes)) return std::nullopt;
        return takeBlob(open(bytes).tiffsave_buffer(vips::VImage::option()->set("strip", true)));
    });
}

}  // namespace ImageProcessing

std::variant<PreparedImage, IgnoreReason> PreparedImage::prepare(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return IgnoreReason::unsupported;
    if (static_cast<std::int64_t>(bytes.size()) > Limits::maxImageBytes) return IgnoreReason::tooLarge;

    const auto size = ImageProcessing::pixelSize(bytes);
    if (!size) return IgnoreReason::unsupported;
    // Both sides are at most VIPS_MAX_COORD, so the product cannot overflow.
    if (size->width * size->height > Limits::maxImagePixels) return IgnoreReason::tooLarge;

    // The thumbnail is made from the copied bytes, turned upright like the stored picture:
    // a JPEG can then be decoded at a fraction of its size. It is made beside the PNG,
    // which takes longer.
    std::future<std::optional<Bytes>> thumbnail;
    if (std::max(size->width, size->height) > Limits::thumbnailMaxPixels) {
        thumbnail = std::async(std::launch::async, [bytes] {
            return ImageProcessing::thumbnailPNG(bytes, Limits::thumbnailMaxPixels);
        });
    }
    // Stored upright: the PNG carries no orientation, so a photograph taken sideways
    // would otherwise be shown, previewed and pasted back turned.
    auto png = ImageProcessing::uprightPNGData(bytes);
    std::optional<Bytes> thumbnailPNG = thumbnail.valid() ? thumbnail.get() : std::nullopt;
    if (!png) return IgnoreReason::unsupported;
    if (static_cast<std::int64_t>(png->size()) > Limits::maxImageBytes) return IgnoreReason::tooLarge;
    return PreparedImage{std::move(*png), std::move(thumbnailPNG), *size, ContentHash::image(bytes)};
}

}  // namespace vellumor
