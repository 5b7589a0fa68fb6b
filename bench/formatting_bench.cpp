// The panel formats a title, an age and a size for every visible row, and counts the
// characters, words and lines of the highlighted text, which may be 2 MB long.
#include "core/Formatting.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace vellumor;

namespace {

// Size is counted in bytes and only whole lines are added, so the text ends less than one line
// past the limit: the 62-byte ASCII line is added 32,259 times, giving 2,000,058 bytes.
std::string longText(bool ascii) {
    const std::string line = ascii ? "The quick brown fox jumps over the lazy dog, again and again.\n"
                                   : "Der schnelle braune Fuchs springt über den faulen Hund, «encore».\n";
    std::string text;
    while (text.size() < 2000000) {
        text += line;
    }
    return text;
}

void Stats(benchmark::State& state) {
    // Argument 0 selects the ASCII text, 1 the other; it is built before the loop, so its cost is
    // not timed.
    const std::string text = longText(state.range(0) == 0);
    for (auto _ : state) {
        // Without DoNotOptimize the compiler could drop a call whose result is unused.
        benchmark::DoNotOptimize(TextPreview::stats(text));
    }
    state.SetLabel(state.range(0) == 0 ? "2 MB ASCII" : "2 MB with non-ASCII");
    // Bytes, not characters, over all iterations, from which the library derives a throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void SingleLine(benchmark::State& state) {
    const std::string text = longText(state.range(0) == 0);
    for (auto _ : state) {
        // With a limit of 120, a time near that of Stats would mean the whole text is walked.
        benchmark::DoNotOptimize(TextPreview::singleLine(text, 120));
    }
    state.SetLabel(state.range(0) == 0 ? "2 MB ASCII, 120 characters" : "2 MB with non-ASCII, 120 characters");
}

void ShortAge(benchmark::State& state) {
    const Date now = std::chrono::system_clock::now();
    // Both dates are fixed before the loop, so every iteration formats the same age of 120 hours.
    const Date date = now - std::chrono::hours(24 * 5);
    const Calendar calendar{"Europe/Amsterdam"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(RelativeTime::short_(date, now, AppLanguage::nl, calendar));
    }
}

void FullDate(benchmark::State& state) {
    const Date date = std::chrono::system_clock::now();
    // Built once, so that loading the time zone is not counted in the formatting.
    const Calendar calendar{"Europe/Amsterdam"};
    for (auto _ : state) {
        benchmark::DoNotOptimize(RelativeTime::full(date, AppLanguage::en, calendar));
    }
}

void ByteSize(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(ByteFormat::string(1234567, "nl_NL"));
    }
}

}  // namespace

BENCHMARK(Stats)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SingleLine)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(ShortAge)->Unit(benchmark::kMicrosecond);
BENCHMARK(FullDate)->Unit(benchmark::kMicrosecond);
BENCHMARK(ByteSize)->Unit(benchmark::kMicrosecond);
