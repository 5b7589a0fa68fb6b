// Pictures are read by libvips, which brings in dozens of shared libraries. It lives in a
// library of its own, loaded the first time a picture is handled, so that the program
// starts, and keeps a history of text, without mapping any of them. ImageProcessing and
// TextRecognition call into it. Tesseract is not in it: only the text reader, a program
// of its own beside it (core/TextReaderProcess.h), loads the engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "core/ImageProcessing.h"
#include "core/TextRecognition.h"

namespace vellumor::PictureLibrary {

using ByteSpan = std::span<const std::uint8_t>;
using Bytes = std::vector<std::uint8_t>;

// What the library offers. The picture functions are those of ImageProcessing.h.
struct Functions {
    bool (*ready)();
    std::optional<ImageProcessing::PixelSize> (*pixelSize)(ByteSpan bytes);
    std::optional<Bytes> (*pngData)(ByteSpan bytes);
    std::optional<Bytes> (*uprightPNGData)(ByteSpan bytes);
    bool (*writeUprightPNG)(ByteSpan bytes, const ImageProcessing::PngSink& sink, std::size_t bandBytes);
    std::optional<Bytes> (*thumbnailPNG)(ByteSpan bytes, std::int64_t maxPixels);
    std::optional<Bytes> (*encodePNG)(const ImageProcessing::Bitmap& bitmap);
    std::optional<Bytes> (*tiffData)(ByteSpan bytes);
    // PreparedImage::prepare for bytes within the size limit, without the content hash.
    std::variant<PreparedImage, IgnoreReason> (*prepareImage)(ByteSpan bytes);

    // The stored PNG's bytes.
    std::optional<TextRecognition::Prepared> (*preparePNG)(ByteSpan png);
};

// The one symbol the library exports: a function without arguments that returns its
// Functions. The name changes whenever Functions does, so that a library of another
// build is never taken for this one's.
inline constexpr const char* entryPoint = "vellumor_picture_library_v2";
inline constexpr const char* fileName = "libvellumor-pictures.so";

// The folder the library is installed (and built) in, from the folder of the running
// program; the text reader is installed beside it. Empty when the program's own path is
// unknown.
std::filesystem::path folder();

// The library's functions, loaded on the first call from any thread; none when it cannot
// be loaded, which is said once on standard error.
const Functions* functions();

}  // namespace vellumor::PictureLibrary
