// Hashing a picture of the largest size taken from the clipboard, beside OpenSSL's own
// SHA-256 of the same bytes; link detection and classification of the longest link and
// of the largest text that is recorded.
#include "core/Classifier.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace vellumor;

namespace {

// A linear congruential generator with a fixed start gives the same bytes in every run.
std::vector<std::uint8_t> pictureBytes() {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(Limits::maxImageBytes));
    std::uint32_t state = 12345;
    for (auto& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat quickly: the
        // lowest byte has a period of at most 256.
        byte = static_cast<std::uint8_t>(state >> 24);
    }
    return bytes;
}

std::string longestLink() {
    std::string link = "https://example.com/search?q=";
    // Padding up to the limit makes the link exactly as long as the detector's maximum.
    link.resize(LinkDetector::maxCharacters, 'a');
    return link;
}

// Prose of exactly the largest recorded text size.
std::string largestText() {
    const std::string sentence = "The quick brown fox jumps over the lazy dog, caf\u00E9 cr\u00E8me. ";
    std::string text;
    while (text.size() < static_cast<std::size_t>(Limits::maxTextBytes)) {
        text += sentence;
    }
    // The loop overshoots, so the text is cut to one byte below the limit and the full stop brings
    // it to exactly the limit.
    text.resize(static_cast<std::size_t>(Limits::maxTextBytes) - 1);
    return text + ".";
}

// One unbroken token that looks like a link but is far too long to be one.
std::string largestToken() {
    std::string text = "https://example.com/";
    text.resize(static_cast<std::size_t>(Limits::maxTextBytes), 'a');
    return text;
}

void ContentHashImage40MiB(benchmark::State& state) {
    const auto bytes = pictureBytes();
    for (auto _ : state) {
        // The bytes are made before the loop and are not timed. DoNotOptimize keeps the compiler
        // from dropping a call whose result is unused.
        benchmark::DoNotOptimize(ContentHash::image(bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(ContentHashImage40MiB)->Unit(benchmark::kMillisecond);

// Hashes the same bytes as ContentHashImage40MiB and reports bytes per second in the same way, so
// the two rates can be set side by side.
void OpenSSLSha256Raw40MiB(benchmark::State& state) {
    const auto bytes = pictureBytes();
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    for (auto _ : state) {
        // The one-call form includes setting up and freeing the digest context, a cost that hardly
        // shows at this input size.
        EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(OpenSSLSha256Raw40MiB)->Unit(benchmark::kMillisecond);

void IsLinkLongestLink(benchmark::State& state) {
    const std::string link = longestLink();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LinkDetector::isLink(link));
    }
}
BENCHMARK(IsLinkLongestLink)->Unit(benchmark::kMicrosecond);

// Together with IsLinkLargestToken this covers two inputs of the same size, one with spaces early
// on and one with none at all.
void IsLinkLargestText(benchmark::State& state) {
    const std::string text = largestText();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LinkDetector::isLink(text));
    }
}
BENCHMARK(IsLinkLargestText)->Unit(benchmark::kMicrosecond);

void IsLinkLargestToken(benchmark::State& state) {
    const std::string text = largestToken();
    for (auto _ : state) {
        benchmark::DoNotOptimize(LinkDetector::isLink(text));
    }
}
BENCHMARK(IsLinkLargestToken)->Unit(benchmark::kMicrosecond);

void KindLongestLink(benchmark::State& state) {
    // Built once outside the loop, so copying the string is not measured. Fields not named here
    // keep their defaults.
    const ClipboardSnapshot snapshot{.types = {"public.utf8-plain-text"}, .string = longestLink()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Classifier::kind(snapshot));
    }
}
BENCHMARK(KindLongestLink)->Unit(benchmark::kMicrosecond);

void KindLargestText(benchmark::State& state) {
    const ClipboardSnapshot snapshot{.types = {"public.utf8-plain-text"}, .string = largestText()};
    for (auto _ : state) {
        benchmark::DoNotOptimize(Classifier::kind(snapshot));
    }
}
BENCHMARK(KindLargestText)->Unit(benchmark::kMicrosecond);

}  // namespace
