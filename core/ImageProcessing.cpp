// Each function hands its picture to the picture library, loaded on first use; without
// the library no picture can be read, and each gives what it gives for one it cannot.
#include "core/ImageProcessing.h"

#include <utility>

#include "core/Classifier.h"
#include "core/Models.h"
#include "core/PictureLibrary.h"

namespace vellumor {

namespace {

using PictureLibrary::Bytes;
using PictureLibrary::Functions;

// Calls one member of the library's function table, chosen at compile time. Result is deduced from
// `unreadable` alone, so callers pass a fully typed empty value: a bare std::nullopt would deduce
// std::nullopt_t and the return would not compile.
template <auto function, typename Result, typename... Arguments>
Result call(Result unreadable, Arguments&&... arguments) {
    const Functions* library = PictureLibrary::functions();
    if (!library) return unreadable;
    return (library->*function)(std::forward<Arguments>(arguments)...);
}

}  // namespace

namespace ImageProcessing {

std::optional<PixelSize> pixelSize(std::span<const std::uint8_t> bytes) {
    return call<&Functions::pixelSize>(std::optional<PixelSize>{}, bytes);
}

std::optional<Bytes> pngData(std::span<const std::uint8_t> bytes) {
    return call<&Functions::pngData>(std::optional<Bytes>{}, bytes);
}

std::optional<Bytes> uprightPNGData(std::span<const std::uint8_t> bytes) {
    return call<&Functions::uprightPNGData>(std::optional<Bytes>{}, bytes);
}

// Without the library the sink is never called, so false can come before a single piece has been
// delivered.
bool writeUprightPNG(std::span<const std::uint8_t> bytes, const PngSink& sink, std::size_t bandBytes) {
    return call<&Functions::writeUprightPNG>(false, bytes, sink, bandBytes);
}

std::optional<Bytes> thumbnailPNG(std::span<const std::uint8_t> bytes, std::int64_t maxPixels) {
    return call<&Functions::thumbnailPNG>(std::optional<Bytes>{}, bytes, maxPixels);
}

// Needs the library too, although the pixels are already decoded.
std::optional<Bytes> encodePNG(const Bitmap& bitmap) {
    return call<&Functions::encodePNG>(std::optional<Bytes>{}, bitmap);
}

std::optional<Bytes> tiffData(std::span<const std::uint8_t> bytes) {
    return call<&Functions::tiffData>(std::optional<Bytes>{}, bytes);
}

// False both when the library cannot be loaded and when its own `ready` reports false.
bool libraryReady() {
    return call<&Functions::ready>(false);
}

}  // namespace ImageProcessing

std::variant<PreparedImage, IgnoreReason> PreparedImage::prepare(std::span<const std::uint8_t> bytes) {
    // Told from the bytes alone, without loading anything.
    if (bytes.empty()) return IgnoreReason::unsupported;
    // Exactly maxImageBytes still passes; one byte more is refused.
    if (static_cast<std::int64_t>(bytes.size()) > Limits::maxImageBytes) return IgnoreReason::tooLarge;

    // A library that cannot be loaded is reported as unsupported, not as a separate reason.
    auto prepared = call<&Functions::prepareImage>(std::variant<PreparedImage, IgnoreReason>{IgnoreReason::unsupported}, bytes);
    // Only an accepted picture is hashed; for a refusal get_if gives null and the reason is
    // returned unchanged.
    if (auto* image = std::get_if<PreparedImage>(&prepared)) image->contentHash = ContentHash::image(bytes);
    return prepared;
}

}  // namespace vellumor
