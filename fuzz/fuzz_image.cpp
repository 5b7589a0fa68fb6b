// Arbitrary bytes as a copied picture, through the whole preparation.
#include "core/ImageProcessing.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>

using namespace vellumor;

// Pictures up to the product's area limit are legitimate but take seconds each under the
// sanitizers (a 65-byte GIF can claim 100 million pixels); the fuzzer looks for faults in
// the parsers, so it stays with small areas.
constexpr std::int64_t maxFuzzPixels = 4'000'000;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> bytes(data, size);
    auto measured = ImageProcessing::pixelSize(bytes);
    if (measured && measured->width * measured->height > maxFuzzPixels) return 0;
    auto prepared = PreparedImage::prepare(bytes);
    if (auto* image = std::get_if<PreparedImage>(&prepared)) {
        // What was stored must itself be a readable picture of the same size.
        auto stored = ImageProcessing::pixelSize(image->png);
        if (!stored || stored->width * stored->height != image->size.width * image->size.height)
            __builtin_trap();
    }
    return 0;
}
