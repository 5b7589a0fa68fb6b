// Any bytes as a history or settings document: reading either gives a value or a
// DecodingError, and whatever was read is written back to a document that reads the same.
#include "core/History.h"
#include "core/Json.h"
#include "core/Store.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vellumor;

namespace {

template <typename T> void roundTrip(std::string_view bytes) {
    T value;
    try {
        value = Store::makeDecoder().decode<T>(bytes);
    } catch (const DecodingError&) {
        return;
    }
    for (bool pretty : {false, true}) {
        const std::string written = Store::makeEncoder(pretty).encode(value);
        const T again = Store::makeDecoder().decode<T>(written);
        if (Store::makeEncoder(pretty).encode(again) != written) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    roundTrip<History>(bytes);
    roundTrip<AppSettings>(bytes);
    return 0;
}
