#include "core/pictures/Pictures.h"

#include <vips/vips8>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <limits>
#include <mutex>
#include <string_view>
#include <utility>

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


// Runs an image operation; any failure of the library becomes none.
template <typename Work>
auto guarded(Work&& work) -> decltype(work()) {
    if (!Pictures::ready()) return std::nullopt;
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

// Where a PNG goes while it is written: into `bytes`, or piece by piece to a sink. Past
// `limit` bytes, or when the sink says so, the writer is stopped at once, so that a
// picture too large to keep costs no more than the limit to find out.
struct PngWriter {
    Bytes bytes;
    const ImageProcessing::PngSink* sink = nullptr;
    std::size_t limit = std::numeric_limits<std::size_t>::max();
    bool stopped = false;
};

gint64 writePiece(VipsTargetCustom*, const void* data, gint64 length, void* to) {
    auto& writer = *static_cast<PngWriter*>(to);
    const std::span piece(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(length));
    if (writer.sink ? !(*writer.sink)(piece) : writer.bytes.size() + piece.size() > writer.limit) {
        writer.stopped = true;
        return -1;
    }
    if (writer.sink) return length;
    try {
        writer.bytes.insert(writer.bytes.end(), piece.begin(), piece.end());
    } catch (const std::bad_alloc&) {
        return -1;
    }
    return length;
}

// No metadata is written: the stored picture must not carry an orientation of its own.
// Written straight into the vector, with room for the expected size made at once, since
// copying a large PNG as it grows costs about as much as compressing it quickly. Throws
// when the picture cannot be written or the writer was stopped.
void savePNG(const vips::VImage& image, PngWriter& writer, PngSettings settings = {}) {
    const double raw = static_cast<double>(image.width()) * image.height() * image.bands() *
                       (image.format() == VIPS_FORMAT_UCHAR ? 1 : 2);
    if (settings.expectedRatio > 0 && !writer.sink) {
        const double expected = raw * settings.expectedRatio * 1.05 + 4096;
        writer.bytes.reserve(static_cast<std::size_t>(std::min(expected, static_cast<double>(writer.limit) + 65536)));
    }
    const vips::VTarget target(VIPS_TARGET(vips_target_custom_new()));
    g_signal_connect(target.get_target(), "write", G_CALLBACK(writePiece), &writer);
    image.pngsave_target(target, vips::VImage::option()
                                     ->set("strip", true)
                                     ->set("compression", settings.compression)
                                     ->set("filter", settings.filter));
}

Bytes savePNG(const vips::VImage& image, PngSettings settings = {}) {
    PngWriter writer;
    savePNG(image, writer, settings);
    return std::move(writer.bytes);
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

namespace Pictures {

std::optional<ImageProcessing::PixelSize> pixelSize(std::span<const std::uint8_t> bytes) {
    return guarded([&]() -> std::optional<ImageProcessing::PixelSize> {
        if (!loaderName(bytes)) return std::nullopt;
        const vips::VImage image = open(bytes);  // reads the header only
        ImageProcessing::PixelSize size{image.width(), image.height()};
        if (size.width <= 0 || size.height <= 0) return std::nullopt;
        if (image.get_typeof(VIPS_META_ORIENTATION) == G_TYPE_INT) {
            const int orientation = image.get_int(VIPS_META_ORIENTATION);
            if (orientation >= 5 && orientation <= 8) std::swap(size.width, size.height);
        }
        return size;
    });
}

namespace {

int orientationOf(const vips::VImage& image) {
    if (image.get_typeof(VIPS_META_ORIENTATION) != G_TYPE_INT) return 1;
    const int orientation = image.get_int(VIPS_META_ORIENTATION);
    return orientation >= 1 && orientation <= 8 ? orientation : 1;
}

// A turned picture made upright a band of rows at a time. Turning needs all of a band at
// hand, but never the whole picture: each band is cut from a fresh sequential decode of
// the copied bytes and turned in memory, and at most two bands are kept, the one being
// written and the one before it (the writer's threads may still be finishing its rows).
// A picture whose pixels fit in one band is decoded once, like any other.
class UprightBands {
public:
    UprightBands(std::span<const std::uint8_t> bytes, const vips::VImage& header, std::size_t bandBytes)
        : bytes_(bytes), orientation_(orientationOf(header)), storedWidth_(header.width()),
          storedHeight_(header.height()) {
        const bool swaps = orientation_ >= 5;
        width_ = swaps ? storedHeight_ : storedWidth_;
        height_ = swaps ? storedWidth_ : storedHeight_;
        const auto row = static_cast<std::size_t>(width_) * VIPS_IMAGE_SIZEOF_PEL(header.get_image());
        bandRows_ = static_cast<int>(std::clamp<std::size_t>(bandBytes / std::max<std::size_t>(row, 1), 1,
                                                             static_cast<std::size_t>(height_)));
    }

    // The upright picture, made band by band as a writer asks for its rows. It refers to
    // this object, which must outlive it.
    vips::VImage image(const vips::VImage& header) {
        const bool swaps = orientation_ >= 5;
        VipsImage* out = vips_image_new();
        vips_image_init_fields(out, width_, height_, header.bands(), header.format(), VIPS_CODING_NONE,
                               header.interpretation(), swaps ? header.yres() : header.xres(),
                               swaps ? header.xres() : header.yres());
        if (vips_image_pipelinev(out, VIPS_DEMAND_STYLE_THINSTRIP, nullptr) != 0 ||
            vips_image_generate(out, nullptr, generate, nullptr, this, nullptr) != 0) {
            g_object_unref(out);
            throw vips::VError();
        }
        return vips::VImage(out);
    }

private:
    struct Band {
        int first = -1;
        vips::VImage pixels;
    };

    static int generate(VipsRegion* out, void*, void* self, void*, gboolean*) {
        try {
            static_cast<UprightBands*>(self)->fill(out);
            return 0;
        } catch (...) {
            return -1;
        }
    }

    void fill(VipsRegion* out) {
        const VipsRect& wanted = out->valid;
        for (int y = wanted.top; y < VIPS_RECT_BOTTOM(&wanted);) {
            const Band band = bandAt(y);
            const int rows = std::min(VIPS_RECT_BOTTOM(&wanted), band.first + band.pixels.height()) - y;
            VipsRegion* from = vips_region_new(band.pixels.get_image());
            VipsRect area{wanted.left, y - band.first, wanted.width, rows};
            const int failed = vips_region_prepare_to(from, out, &area, wanted.left, y);
            g_object_unref(from);
            if (failed) throw vips::VError();
            y += rows;
        }
    }

    // The band that holds row y, cut and turned when it is not at hand.
    Band bandAt(int y) {
        const std::lock_guard lock(mutex_);
        const int first = y / bandRows_ * bandRows_;
        for (const Band& band : bands_) {
            if (band.first == first) return band;
        }
        // The rows of the upright band are columns of the stored picture when the turn
        // swaps the sides, and counted from the far end when it reverses them.
        const int rows = std::min(bandRows_, height_ - first);
        const bool swaps = orientation_ >= 5;
        const bool reverses = orientation_ == 3 || orientation_ == 4 || orientation_ == 7 || orientation_ == 8;
        const int start = reverses ? height_ - first - rows : first;
        const vips::VImage stored = swaps ? open(bytes_).extract_area(start, 0, rows, storedHeight_)
                                          : open(bytes_).extract_area(0, start, storedWidth_, rows);
        bands_[1] = std::exchange(bands_[0], Band{});  // the older band goes before the new one is cut
        bands_[0] = Band{first, stored.copy_memory().autorot()};
        return bands_[0];
    }

    std::span<const std::uint8_t> bytes_;
    int orientation_, storedWidth_, storedHeight_;
    int width_ = 0, height_ = 0, bandRows_ = 1;
    std::mutex mutex_;
    std::array<Band, 2> bands_;
};

// The picture written as PNG into the writer; false when it cannot be read or written, or
// the writer was stopped.
bool writeConvertedPNG(std::span<const std::uint8_t> bytes, bool upright, PngWriter& writer,
                       std::size_t bandBytes = ImageProcessing::uprightBandBytes) {
    return guarded([&]() -> std::optional<bool> {
               const auto loader = loaderName(bytes);
               if (!loader) return false;
               // A PNG is stored exactly as it was copied.
               if (startsWith(*loader, "VipsForeignLoadPng")) {
                   return writePiece(nullptr, bytes.data(), static_cast<gint64>(bytes.size()), &writer) >= 0;
               }
               const PngSettings settings = chooseSettings(bytes);
               const vips::VImage image = open(bytes);
               if (upright && orientationOf(image) > 1) {
                   UprightBands bands(bytes, image, bandBytes);
                   savePNG(bands.image(image), writer, settings);
               } else {
                   savePNG(image, writer, settings);
               }
               return true;
           })
        .value_or(false);
}

std::optional<Bytes> convertedPNG(std::span<const std::uint8_t> bytes, bool upright) {
    PngWriter writer;
    if (!writeConvertedPNG(bytes, upright, writer)) return std::nullopt;
    return std::move(writer.bytes);
}

}  // namespace

std::optional<Bytes> pngData(std::span<const std::uint8_t> bytes) { return convertedPNG(bytes, false); }

std::optional<Bytes> uprightPNGData(std::span<const std::uint8_t> bytes) { return convertedPNG(bytes, true); }

bool writeUprightPNG(std::span<const std::uint8_t> bytes, const ImageProcessing::PngSink& sink, std::size_t bandBytes) {
    PngWriter writer;
    writer.sink = &sink;
    return writeConvertedPNG(bytes, true, writer, bandBytes);
}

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

std::optional<Bytes> encodePNG(const ImageProcessing::Bitmap& bitmap) {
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

bool ready() {
    static const bool ready = startVips();
    return ready;
}

namespace {

// Larger than the pictures of today's phones and screens, which are thumbnailed beside
// the PNG, as quickly as they can be.
constexpr std::int64_t thumbnailBesidePixels = 50'000'000;

}  // namespace

std::variant<PreparedImage, IgnoreReason> prepareImage(std::span<const std::uint8_t> bytes) {
    const auto size = pixelSize(bytes);
    if (!size) return IgnoreReason::unsupported;
    // Both sides are at most VIPS_MAX_COORD, so the product cannot overflow.
    if (size->width * size->height > Limits::maxImagePixels) return IgnoreReason::tooLarge;

    // The thumbnail is made from the copied bytes, turned upright like the stored picture:
    // a JPEG can then be decoded at a fraction of its size. It is made beside the PNG,
    // which takes longer, unless the picture is so large that reducing it takes a few
    // hundred megabytes itself (a deep picture with transparency, say): then after it,
    // so that the two never add up.
    std::future<std::optional<Bytes>> thumbnail;
    if (std::max(size->width, size->height) > Limits::thumbnailMaxPixels) {
        const bool beside = size->width * size->height <= thumbnailBesidePixels;
        thumbnail = std::async(beside ? std::launch::async : std::launch::deferred, [bytes] {
            return thumbnailPNG(bytes, Limits::thumbnailMaxPixels);
        });
    }
    // Stored upright: the PNG carries no orientation, so a photograph taken sideways
    // would otherwise be shown, previewed and pasted back turned.
    // The writer stops as soon as the PNG passes the byte limit.
    PngWriter png;
    png.limit = static_cast<std::size_t>(Limits::maxImageBytes);
    const bool written = writeConvertedPNG(bytes, true, png);
    if (png.stopped) return IgnoreReason::tooLarge;
    if (!written) return IgnoreReason::unsupported;
    std::optional<Bytes> smaller = thumbnail.valid() ? thumbnail.get() : std::nullopt;
    return PreparedImage{std::move(png.bytes), std::move(smaller), *size, {}};
}

}  // namespace Pictures

}  // namespace vellumor
