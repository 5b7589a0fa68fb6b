// Recording copies into a history of 10,000 entries, and a repeated large picture, which
// must cost one hash and no decoding.
#include "core/HistoryEngine.h"

#include <benchmark/benchmark.h>
#include <vips/vips8>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

using namespace vellumor;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

constexpr int entryCount = 10000;
const Date start = std::chrono::sys_days{std::chrono::year{2024} / 3 / 5};

fs::path scratch(const std::string& name) {
    const fs::path path = fs::temp_directory_path() / ("vellumor-engine-bench-" + std::to_string(getpid()) + "-" + name);
    fs::remove_all(path);
    return path;
}

ClipboardSnapshot textCopy(std::string text) {
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.utf8-plain-text"};
    snapshot.string = std::move(text);
    snapshot.sourceBundleID = "org.example.editor";
    snapshot.sourceAppName = "Editor";
    return snapshot;
}

AppSettings settings(Retention retention = Retention::month) {
    AppSettings settings;
    settings.retention = retention;
    return settings;
}

// A data directory whose history holds 10,000 text entries of a few dozen bytes each,
// copied a second apart; written once, loaded by every benchmark.
const fs::path& filledDirectory() {
    static const fs::path directory = [] {
        fs::path path = scratch("history");
        std::vector<ClipItem> items;
        for (int i = 0; i < entryCount; ++i) {
            std::string text = "copied text number " + std::to_string(i) + ", a line of an ordinary length";
            std::string hash = ContentHash::text(text);
            items.push_back(ClipItem::make(UUID::random(), ClipKind::text, std::move(text), {}, std::nullopt, {},
                                           "org.example.editor", "Editor", start + std::chrono::seconds(i),
                                           std::nullopt, false, std::move(hash)));
        }
        Store(path).saveHistory(History(std::move(items)));
        std::atexit([] { fs::remove_all(filledDirectory()); });
        return path;
    }();
    return directory;
}

HistoryEngine filledEngine() {
    HistoryEngine engine{Store(filledDirectory())};
    if (engine.history().count() != entryCount) std::abort();
    return engine;
}

// Argument 0 keeps a month (every new entry prunes), 1 keeps everything (nothing to prune).
void BM_RecordNewText(benchmark::State& state) {
    const AppSettings kept = settings(state.range(0) == 0 ? Retention::month : Retention::forever);
    HistoryEngine engine = filledEngine();
    Date now = start + std::chrono::seconds(entryCount);
    int copy = 0;
    for (auto _ : state) {
        now += 1s;
        const CaptureResult result = engine.record(textCopy("a new text " + std::to_string(copy++)), kept, now);
        state.PauseTiming();
        engine.deleteItem(*result.itemID());  // keep the history at 10,000 entries
        state.ResumeTiming();
    }
    state.counters["entries"] = static_cast<double>(engine.history().count() + 1);
}
BENCHMARK(BM_RecordNewText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The worst case: each copy repeats the oldest entry, found at the end of the list.
void BM_RecordRepeatedText(benchmark::State& state) {
    HistoryEngine engine = filledEngine();
    Date now = start + std::chrono::seconds(entryCount);
    for (auto _ : state) {
        state.PauseTiming();
        ClipboardSnapshot snapshot = textCopy(engine.history().items.back().text);
        now += 1s;
        state.ResumeTiming();
        benchmark::DoNotOptimize(engine.record(snapshot, settings(), now));
    }
}
BENCHMARK(BM_RecordRepeatedText)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// A photograph of nearly 40 MB as an uncompressed TIFF, as some applications copy pictures.
const std::vector<std::uint8_t>& largePicture() {
    static const std::vector<std::uint8_t> bytes = [] {
        if (VIPS_INIT("engine_bench") != 0) std::abort();
        const vips::VImage xy = vips::VImage::xyz(3600, 3600);
        const vips::VImage grain = vips::VImage::gaussnoise(3600, 3600, vips::VImage::option()->set("sigma", 12.0));
        const vips::VImage red = (xy[0] * (255.0 / 3600) + grain).cast(VIPS_FORMAT_UCHAR);
        const vips::VImage green = (xy[1] * (255.0 / 3600) + grain).cast(VIPS_FORMAT_UCHAR);
        const vips::VImage picture = red.bandjoin(green).bandjoin((grain + 90).cast(VIPS_FORMAT_UCHAR));
        void* data = nullptr;
        size_t size = 0;
        picture.write_to_buffer(".tif", &data, &size);
        std::vector<std::uint8_t> tiff(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        g_free(data);
        return tiff;
    }();
    return bytes;
}

void BM_RecordRepeatedLargePicture(benchmark::State& state) {
    HistoryEngine engine = filledEngine();
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.tiff"};
    snapshot.imageData = largePicture();
    Date now = start + std::chrono::seconds(entryCount);
    if (engine.record(snapshot, settings(), now).kind() != CaptureResult::Case::added) {
        state.SkipWithError("the picture was refused");
    }
    for (auto _ : state) {
        now += 1s;
        benchmark::DoNotOptimize(engine.record(snapshot, settings(), now));
    }
    state.counters["picture_MB"] = static_cast<double>(snapshot.imageData->size()) / 1e6;
    engine.clear(false);  // its blobs go; the history document stays as written
}
BENCHMARK(BM_RecordRepeatedLargePicture)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

// What the hash of the same bytes costs alone, for comparison with the repeated picture.
void BM_HashLargePicture(benchmark::State& state) {
    const auto& bytes = largePicture();
    for (auto _ : state) benchmark::DoNotOptimize(ContentHash::image(bytes));
}
BENCHMARK(BM_HashLargePicture)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
