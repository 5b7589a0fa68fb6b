// Pictures for the tests, made with libvips in the test itself rather than committed.
#pragma once

#include <gtest/gtest.h>
#include <vips/vips8>

#include <cstdint>
#include <vector>

namespace vellumor::test {

// Call before making any vips::VImage.
inline void startVips() {
    static const bool started = VIPS_INIT("vellumor-tests") == 0;
    ASSERT_TRUE(started);
}

// The picture in the format the suffix names (".png", ".jpg", ".tif", …).
inline std::vector<std::uint8_t> encode(const vips::VImage& image, const char* suffix) {
    void* data = nullptr;
    size_t size = 0;
    image.write_to_buffer(suffix, &data, &size);
    std::vector<std::uint8_t> bytes(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
    g_free(data);
    return bytes;
}

}  // namespace vellumor::test
