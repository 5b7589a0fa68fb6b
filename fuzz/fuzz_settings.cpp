// Arbitrary bytes read as a settings document: the reader either gives settings or
// throws its own DecodingError; anything else is a fault.
#include "core/Json.h"
#include "core/Models.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vellumor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        AppSettings settings = JsonDecoder().decode<AppSettings>(bytes);
        // What was read must write and read back to the same settings.
        std::string again = JsonEncoder(true).encode(settings);
        if (!(JsonDecoder().decode<AppSettings>(again) == settings)) __builtin_trap();
    } catch (const DecodingError&) {
    }
    return 0;
}
