// A picture that keeps a text reader busy far longer than any screenshot: a page packed
// edge to edge with tiny glyph-like shapes of a few strokes each, in tight lines, so that
// the layout analysis finds hundreds of thousands of pieces and tens of thousands of
// "words". Grey pixels, one byte each, rows packed; wrap them in a PNG with the test's own
// toolkit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace vellumor::test {

struct GreyPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

inline GreyPixels denseStrokes(int side = 2600) {
    GreyPixels picture{side, side, std::vector<std::uint8_t>(static_cast<std::size_t>(side) * side, 250)};
    std::uint32_t state = 12345;
    const auto next = [&state](int bound) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int>((state >> 8) % static_cast<std::uint32_t>(bound));
    };
    const auto dot = [&](int x, int y) {
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx)
                if (x + dx < side && y + dy < side)
                    picture.pixels[static_cast<std::size_t>(y + dy) * side + (x + dx)] = 20;
    };
    const auto stroke = [&](int x0, int y0, int x1, int y1) {
        const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0)) + 1;
        for (int i = 0; i <= steps; ++i) dot(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    };
    constexpr int glyphWidth = 7, glyphHeight = 10, gap = 2, lineGap = 3;
    for (int top = 4; top + glyphHeight < side; top += glyphHeight + lineGap) {
        for (int left = 4; left + glyphWidth < side; left += glyphWidth + gap) {
            if (next(7) == 0) left += glyphWidth;  // a space now and then: words of a few glyphs
            for (int strokes = 2 + next(3); strokes > 0; --strokes) {
                stroke(left + next(glyphWidth), top + next(glyphHeight), left + next(glyphWidth),
                       top + next(glyphHeight));
            }
        }
    }
    return picture;
}

}  // namespace vellumor::test
