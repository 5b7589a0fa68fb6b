// The picture library's own work with libvips: what PictureLibrary::Functions
// hands out. Only the library's sources see these.
#pragma once

#include "core/PictureLibrary.h"

namespace vellumor::Pictures {

using PictureLibrary::ByteSpan;
using PictureLibrary::Bytes;

// The first call starts libvips; later calls repeat its result, so a failed start is not retried.
bool ready();
// Orientations 5 to 8 swap the sides: 4000 by 3000 stored becomes 3000 by 4000.
std::optional<ImageProcessing::PixelSize> pixelSize(ByteSpan bytes);
std::optional<Bytes> pngData(ByteSpan bytes);
std::optional<Bytes> uprightPNGData(ByteSpan bytes);
bool writeUprightPNG(ByteSpan bytes, const ImageProcessing::PngSink& sink, std::size_t bandBytes);
std::optional<Bytes> thumbnailPNG(ByteSpan bytes, std::int64_t maxPixels);
// Zero bytesPerRow means packed rows.
std::optional<Bytes> encodePNG(const ImageProcessing::Bitmap& bitmap);
std::optional<Bytes> tiffData(ByteSpan bytes);
std::variant<PreparedImage, IgnoreReason> prepareImage(ByteSpan bytes);

std::optional<TextRecognition::Prepared> preparePNG(ByteSpan png);

}  // namespace vellumor::Pictures
