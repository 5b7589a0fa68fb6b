// The sample world the documentation pictures show: a realistic history of twelve
// copies from a handful of applications, built in a throw-away folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "core/Models.h"
#include "core/Store.h"
#include "core/Strings.h"

namespace vellumor {

struct SampleData {
    Date now;
    Store store;
    UUID featuredText;
    UUID featuredImage;

    // Builds the world inside `scratch`; throws the file or store error when it cannot.
    SampleData(AppLanguage language, Platform wording, const std::filesystem::path& scratch);

    // A landscape at dusk, 1600 × 1000 pixels, as PNG.
    static std::vector<std::uint8_t> sampleImage();
};

}  // namespace vellumor
