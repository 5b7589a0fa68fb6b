// Arbitrary text through classification, link detection and hashing.
#include "core/Classifier.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace vellumor;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // The snapshot offers plain text as its single type, and the copy into a string keeps embedded
    // zero bytes.
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.utf8-plain-text"};
    snapshot.string = std::string(text);
    (void)Classifier::kind(snapshot);
    (void)LinkDetector::isLink(text);
    (void)LinkDetector::displayHost(text);
    (void)FileURL::isFileURL(text);
    (void)FileURL::filePath(text);
    (void)ContentHash::text(text);
    // Results are discarded: a run fails by crashing, by an escaping exception or by a sanitizer
    // report.
    return 0;
}
