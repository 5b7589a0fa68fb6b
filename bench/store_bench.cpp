// Loading and saving large histories (10,000 and 100,000 entries), beside simdjson's raw
// parse of the same bytes.
#include "core/HugePages.h"
#include "core/Store.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <iterator>
#include <random>

using namespace vellumor;
using namespace std::chrono;
namespace fs = std::filesystem;

namespace {

std::string words(std::mt19937& random, std::size_t bytes) {
    static const char* const vocabulary[] = {"the", "history", "clipboard", "entry", "über", "naïve", "quarterly",
                                             "report", "function", "return", "value", "/usr/lib", "日本語", "x",
                                             "\"quoted\"", "line\n", "tab\t", "Vellumor", "2024-03-05", "{json}"};
    std::string text;
    while (text.size() < bytes) {
        text += vocabulary[random() % std::size(vocabulary)];
        text += ' ';
    }
    return text;
}

// Entries of the mix a long-used history holds: mostly short texts, some long ones,
// links, file lists and pictures; about 590 bytes of JSON each.
History realisticHistory(int count) {
    std::mt19937 random(42);
    std::vector<ClipItem> items;
    const Date start = Date{sys_days{2024y / 1 / 1}};
    for (int i = 0; i < count; ++i) {        const UUID id = UUID::random();
        const Date created = start + minutes{i * 7};
        const int pick = int(random() % 100);
        ClipItem item = ClipItem::make(id, ClipKind::text, "", {}, std::nullopt, {}, "org.gnome.TextEditor",
                                       "Text Editor", created, created + seconds{random() % 5000}, i % 50 == 0,
                                       "");
        if (pick < 58) {
            item.text = words(random, 20 + random() % 200);
        } else if (pick < 63) {
            item.text = words(random, 1000 + random() % 2000);
            item.richTypes = {"public.rtf", "public.html"};
        } else if (pick < 80) {
            item.kind = ClipKind::link;
            item.text = "https://example.com/articles/" + std::to_string(i) + "/a-long-title?utm_source=feed&id=" +
                        std::to_string(random());
            item.sourceBundleID = "firefox-esr";
            item.sourceAppName = "Firefox ESR";
        } else if (pick < 90) {
            item.kind = ClipKind::file;
            for (unsigned f = 0; f < 1 + random() % 5; ++f)
                item.filePaths.push_back("/home/ann/Documents/Project " + std::to_string(i) + "/file-" +
                                         std::to_string(f) + ".pdf");
            item.text = item.plainText().value_or("");
            item.sourceBundleID = "org.gnome.Nautilus";
            item.sourceAppName = "Files";
        } else {
            item.kind = ClipKind::image;
            item.image = ImageInfo{1920, 1080, 812345, id.string() + ".png", id.string() + "-preview.png"};
            item.sourceBundleID = "org.gimp.GIMP";
            item.sourceAppName = "GIMP";
        }
        // Unique, and of the shape the program makes.
        char digits[65];
        std::snprintf(digits, sizeof digits, "%064x", static_cast<unsigned>(i));
        item.contentHash = std::string(item.kind == ClipKind::image ? "i:" : "t:") + digits;
        items.push_back(std::move(item));
    }
    return History(std::move(items));
}

struct Fixture {
    History history;
    std::string bytes;
    fs::path folder;
    explicit Fixture(int count) : history(realisticHistory(count)), bytes(Store::encode(history)) {
        std::string pattern = (fs::temp_directory_path() / "vellumor-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        Store(folder).writeHistoryData(bytes);
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture(const benchmark::State& state) {
    static std::map<std::int64_t, std::unique_ptr<Fixture>> shared;
    auto& slot = shared[state.range(0)];
    if (!slot) slot = std::make_unique<Fixture>(int(state.range(0)));
    return *slot;
}

double threadSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double threadPageFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return double(usage.ru_minflt + usage.ru_majflt);
}

// A run's CPU time, and the pages it touched for the first time: with a big document
// those are a large part of the cost, more so in a virtual machine.
struct Run {
    double seconds = 0;
    double pageFaults = 0;
};

template <typename Work> Run measure(Work&& work) {
    const double faults = threadPageFaults();
    const double start = threadSeconds();
    work();
    const double seconds = threadSeconds() - start;
    return {seconds, threadPageFaults() - faults};
}

template <typename Work> double cpuSecondsOf(Work&& work) { return measure(work).seconds; }

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// simdjson alone on the same bytes, with a warm parser: the reference for loading.
struct RawParse {
    simdjson::dom::parser parser;
    simdjson::padded_string padded;
    explicit RawParse(const std::string& bytes) : padded(bytes) {}
    bool operator()() {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root)) return false;
        benchmark::DoNotOptimize(root);
        return true;
    }
};

// Each timed run is followed by an untimed raw parse of the same bytes (its parser warmed
// first), so the two see the same machine; the figures are CPU-time medians of this
// thread. What a run made is let go untimed: loading does not include freeing. The warm
// parser touches no new memory; page_faults counts what a run touched for the first time.
template <typename Work> double besideRawParse(benchmark::State& state, Work&& work) {
    Fixture& input = fixture(state);
    RawParse raw(input.bytes);
    if (!raw()) state.SkipWithError("parse failed");
    std::vector<double> runs, rawRuns, faults;
    for (auto _ : state) {
        std::optional<decltype(work())> made;
        const Run run = measure([&] { made.emplace(work()); });
        state.SetIterationTime(run.seconds);
        runs.push_back(run.seconds);
        faults.push_back(run.pageFaults);
        benchmark::DoNotOptimize(made);
        made.reset();
        rawRuns.push_back(cpuSecondsOf([&] {
            if (!raw()) state.SkipWithError("parse failed");
        }));
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(input.bytes.size()));
    state.counters["MB"] = double(input.bytes.size()) / 1e6;
    state.counters["cpu_ms"] = median(runs) * 1e3;
    state.counters["raw_parse_ms"] = median(rawRuns) * 1e3;
    state.counters["x_raw_parse"] = median(runs) / median(rawRuns);
    state.counters["page_faults"] = median(faults);
    return median(runs);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
    benchmark->Arg(10'000)->Arg(100'000)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
}

// Read the document from disk in pieces, decoding the entries as they come, and
// normalise the list, as the store does.
void LoadHistory(benchmark::State& state) {
    const fs::path path = Store(fixture(state).folder).historyURL();
    besideRawParse(state, [&] {
        std::ifstream in(path, std::ios::binary);
        return decodeHistoryInPieces(
                   [&](char* into, std::size_t room) {
                       in.read(into, std::streamsize(room));
                       return std::size_t(in.gcount());
                   },
                   fs::file_size(path))
            .value();
    });
}
BENCHMARK(LoadHistory)->Apply(sizes);

// The same document read whole into memory first and decoded from there.
void LoadHistoryWhole(benchmark::State& state) {
    const fs::path path = Store(fixture(state).folder).historyURL();
    besideRawParse(state, [&] {
        std::ifstream in(path, std::ios::binary);
        std::string bytes;
        bytes.reserve(fs::file_size(path) + JsonDocument::padding);
        adviseHugePages(bytes.data(), bytes.capacity());
        bytes.resize(fs::file_size(path));
        in.read(bytes.data(), std::streamsize(bytes.size()));
        return Store::makeDecoder().decodeInPlace<History>(bytes);
    });
}
BENCHMARK(LoadHistoryWhole)->Apply(sizes);

void DecodeHistory(benchmark::State& state) {
    const std::string& bytes = fixture(state).bytes;
    besideRawParse(state, [&] { return Store::makeDecoder().decode<History>(bytes); });
}
BENCHMARK(DecodeHistory)->Apply(sizes);

// What the application does at start: also writes the backup (with its flushes).
void StoreLoadHistoryWithBackup(benchmark::State& state) {
    const Store store(fixture(state).folder);
    besideRawParse(state, [&] { return store.loadHistory(); });
}
BENCHMARK(StoreLoadHistoryWithBackup)->Apply(sizes);

// Encoding has no reference of its own; the raw parse beside it shows how fast the
// machine is during the run.
void EncodeHistory(benchmark::State& state) {
    const Fixture& input = fixture(state);
    const double seconds = besideRawParse(state, [&] { return Store::encode(input.history); });
    state.counters["GB_per_s"] = double(input.bytes.size()) / seconds / 1e9;
}
BENCHMARK(EncodeHistory)->Apply(sizes);

void SimdjsonRawParse(benchmark::State& state) {
    RawParse raw(fixture(state).bytes);
    std::vector<double> runs;
    for (auto _ : state) {
        const double seconds = cpuSecondsOf([&] {
            if (!raw()) state.SkipWithError("parse failed");
        });
        state.SetIterationTime(seconds);
        runs.push_back(seconds);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture(state).bytes.size()));
    state.counters["cpu_ms"] = median(runs) * 1e3;
}
BENCHMARK(SimdjsonRawParse)->Apply(sizes);

}  // namespace
