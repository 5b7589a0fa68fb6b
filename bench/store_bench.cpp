// Loading and saving a large history, beside simdjson's raw parse of the same bytes.
#include "core/Store.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fstream>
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

// 10,000 entries of the mix a long-used history holds: mostly short texts, some long
// ones, links, file lists and pictures; about 5 MB of JSON.
History realisticHistory() {
    std::mt19937 random(42);
    std::vector<ClipItem> items;
    const Date start = Date{sys_days{2024y / 1 / 1}};
    for (int i = 0; i < 10'000; ++i) {
        const UUID id = UUID::random();
        const Date created = start + minutes{i * 7};
        const int pick = int(random() % 100);
        ClipItem item = ClipItem::make(id, ClipKind::text, "", {}, std::nullopt, {}, "org.gnome.TextEditor",
                                       "Text Editor", created, created + seconds{random() % 5000}, i % 50 == 0,
                                       "t:" + std::to_string(i) + std::string(60, 'a'));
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
        item.contentHash.replace(2, std::string::npos, std::to_string(i) + "-" + std::string(62, 'f'));
        items.push_back(std::move(item));
    }
    return History(std::move(items));
}

struct Fixture {
    History history = realisticHistory();
    std::string bytes = Store::encode(history);
    fs::path folder;
    Fixture() {
        std::string pattern = (fs::temp_directory_path() / "vellumor-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        Store(folder).writeHistoryData(bytes);
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture() {
    static Fixture shared;
    return shared;
}

void report(benchmark::State& state) {
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(fixture().bytes.size()));
    state.counters["MB"] = double(fixture().bytes.size()) / 1e6;
}

// Read the document from disk, decode it and normalise the list.
void LoadHistory(benchmark::State& state) {
    const fs::path path = Store(fixture().folder).historyURL();
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        std::string bytes(fs::file_size(path), '\0');
        in.read(bytes.data(), std::streamsize(bytes.size()));
        benchmark::DoNotOptimize(Store::makeDecoder().decode<History>(bytes));
    }
    report(state);
}
BENCHMARK(LoadHistory)->Unit(benchmark::kMillisecond);

// What the application does at start: also writes the backup (with its flushes).
void StoreLoadHistoryWithBackup(benchmark::State& state) {
    const Store store(fixture().folder);
    for (auto _ : state) benchmark::DoNotOptimize(store.loadHistory());
    report(state);
}
BENCHMARK(StoreLoadHistoryWithBackup)->Unit(benchmark::kMillisecond);

void DecodeHistory(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Store::makeDecoder().decode<History>(fixture().bytes));
    report(state);
}
BENCHMARK(DecodeHistory)->Unit(benchmark::kMillisecond);

void EncodeHistory(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Store::encode(fixture().history));
    report(state);
}
BENCHMARK(EncodeHistory)->Unit(benchmark::kMillisecond);

// simdjson alone on the same bytes, with a warm parser: the floor for DecodeHistory.
void SimdjsonRawParse(benchmark::State& state) {
    simdjson::dom::parser parser;
    const simdjson::padded_string padded(fixture().bytes);
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root)) state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(root);
    }
    report(state);
}
BENCHMARK(SimdjsonRawParse)->Unit(benchmark::kMillisecond);

}  // namespace
