#include "core/ImageProcessing.h"

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cstring>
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

// No metadata is written: the stored picture must not carry an orientation of its own.
Bytes savePNG(const vips::VImage& image) {
    return takeBlob(image.pngsave_buffer(vips::VImage::option()->set("strip", true)));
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
        const vips::VImage image = open(bytes);
        // Turning needs the whole picture at hand, so only a turned one is read that way.
        if (upright && isTurned(image)) return savePNG(open(bytes, VIPS_ACCESS_RANDOM).autorot());
        return savePNG(image);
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

    // Stored upright: the PNG carries no orientation, so a photograph taken sideways
    // would otherwise be shown, previewed and pasted back turned.
    auto png = ImageProcessing::uprightPNGData(bytes);
    if (!png) return IgnoreReason::unsupported;
    if (static_cast<std::int64_t>(png->size()) > Limits::maxImageBytes) return IgnoreReason::tooLarge;

    std::optional<Bytes> thumbnail;
    if (std::max(size->width, size->height) > Limits::thumbnailMaxPixels) {
        thumbnail = ImageProcessing::thumbnailPNG(*png, Limits::thumbnailMaxPixels);
    }
    return PreparedImage{std::move(*png), std::move(thumbnail), *size, ContentHash::image(bytes)};
}

}  // namespace vellumor
