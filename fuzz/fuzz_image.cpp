// Arbitrary bytes as a copied picture.
#include "core/ImageProcessing.h"

#include <cstddef>
#include <cstdint>
#include <span>

using namespace vellumor;

// Pictures up to the product's area limit are legitimate but take seconds each under the
// sanitizers (a 65-byte GIF can claim 100 million pixels); the fuzzer looks for faults in
// the parsers, so it stays with small areas.
constexpr std::int64_t maxFuzzPixels = 4'000'000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto measured = ImageProcessing::pixelSize(bytes);
    if (!measured || measured->width * measured->height > maxFuzzPixels) return 0;
    if (auto png = ImageProcessing::pngData(bytes)) (void)ImageProcessing::thumbnailPNG(*png, 64);
    return 0;
}
