// The application model on the main thread at 10,000 and 100,000 entries: one copy from
// the poll that sees it to the list updated, a save, the start, and the longest stall of
// the main thread while a large picture is prepared.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThreadPool>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <optional>

#include "HistoryGenerator.h"
#include "app/model/AppModel.h"
#include "app/model/ClipboardMonitor.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/headless/FilePasteboard.h"
#include "app/platform/headless/HeadlessApplications.h"

using namespace vellumor;
namespace fs = std::filesystem;

namespace {

struct Fixture {
    fs::path folder;
    explicit Fixture(int count) {
        std::string pattern = (fs::temp_directory_path() / "vellumor-model-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        bench::writeHistory(folder / "data", count, std::chrono::system_clock::now());
        fs::create_directory(folder / "clipboard");
    }
    ~Fixture() { fs::remove_all(folder); }
};

Fixture& fixture(std::int64_t count) {
    static std::map<std::int64_t, std::unique_ptr<Fixture>> shared;
    auto& slot = shared[count];
    if (!slot) slot = std::make_unique<Fixture>(int(count));
    return *slot;
}

double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Ticks every millisecond on the main thread and keeps the longest time between two
// ticks: on the wall clock, which other processes on the machine lengthen, and in the
// main thread's own CPU time, which is the work that held the event loop up.
struct StallMeter {
    QTimer ticker;
    QElapsedTimer wall;
    double cpuAtTick = 0, longestWall = 0, longestCPU = 0;
    StallMeter() {
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [this] { tick(); });
    }
    void start() {
        wall.start();
        cpuAtTick = threadMilliseconds();
        ticker.start();
    }
    void tick() {
        longestWall = std::max(longestWall, double(wall.nsecsElapsed()) / 1e6);
        longestCPU = std::max(longestCPU, threadMilliseconds() - cpuAtTick);
        wall.restart();
        cpuAtTick = threadMilliseconds();
    }
    void report(benchmark::State& state) const {
        state.counters["longest_stall_ms"] = longestWall;
        state.counters["longest_stall_cpu_ms"] = longestCPU;
    }
};

platform::PasteboardItem text(const std::string& value) {
    return {platform::PasteboardTypes::string, platform::Bytes(value.begin(), value.end())};
}

void BM_ModelStart(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    for (auto _ : state) {
        AppModel model(Store(data.folder / "data"), AppLanguage::en);
        benchmark::DoNotOptimize(model.resultCount());
    }
}

// A start as the program makes it: the constructor, then the history taken in when the
// worker hands it over (the search index built, the list ranked). Only the main thread's
// part is timed, not the wait for the worker.
void BM_ModelStartInBackground(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    double handoverSeconds = 0;
    for (auto _ : state) {
        std::optional<AppModel> model;
        model.emplace(Store(data.folder / "data"), AppLanguage::en, AppModel::systemClock, false, AppModel::Services{},
                      AppModel::HistoryLoading::inBackground);
        state.PauseTiming();
        while (!model->isHistoryLoaded()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (model->isHistoryLoaded()) handoverSeconds += double(turn.nsecsElapsed()) / 1e9;
        }
        benchmark::DoNotOptimize(model->resultCount());
        model.reset();
        state.ResumeTiming();
    }
    state.counters["handover_ms"] = handoverSeconds * 1e3 / double(state.iterations());
}

// From the poll that sees a new text to the results updated, all on the main thread.
void BM_CopyToResults(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    AppModel model(Store(data.folder / "data"), AppLanguage::en);
    platform::FilePasteboard clipboard(data.folder / "clipboard");
    platform::HeadlessApplications applications;
    ClipboardMonitor monitor(model, clipboard, applications);
    int n = 0;
    // The first copy after the load is timed on its own as well: the list may have to grow then.
    double longest = 0;
    for (auto _ : state) {
        state.PauseTiming();
        clipboard.write({text("a new copy number " + std::to_string(n++) + " with a few words")});
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        monitor.check();
        longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    state.counters["entries"] = double(model.items().size());
    state.counters["longest_copy_ms"] = longest;
}

// The pieces of one copy: the engine recording it, and the list catching up with the engine.
void BM_EngineRecord(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    AppModel model(Store(data.folder / "data"), AppLanguage::en);
    AppSettings settings;
    settings.retention = Retention::forever;
    int n = 0;
    for (auto _ : state) {
        ClipboardSnapshot copy;
        copy.types = {platform::PasteboardTypes::string};
        copy.string = "an engine copy number " + std::to_string(n++);
        benchmark::DoNotOptimize(model.engine().record(copy, settings, std::chrono::system_clock::now()));
    }
}

void BM_ReloadItems(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    AppModel model(Store(data.folder / "data"), AppLanguage::en);
    for (auto _ : state) model.reloadItems();
}

// The longest the event loop waits between two turns, with a 1 ms timer ticking, while a
// scheduled save takes its snapshot after one entry changed.
void BM_LongestStallWhileSaving(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    AppModel model(Store(data.folder / "data"), AppLanguage::en);
    const UUID id = model.items()[7].id;
    StallMeter meter;
    for (auto _ : state) {
        model.togglePin(id);
        const int writes = model.historyWrites();
        meter.start();
        model.beginSave();
        meter.tick();
        while (model.historyWrites() == writes) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        meter.tick();
        meter.ticker.stop();
        model.waitForSaves();
    }
    meter.report(state);
}

// A save taken at once, as at quit, after one entry changed: the main thread's part.
void BM_SaveOnMainThread(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    AppModel model(Store(data.folder / "data"), AppLanguage::en);
    const UUID id = model.items()[7].id;
    for (auto _ : state) {
        state.PauseTiming();
        model.togglePin(id);
        model.waitForSaves();
        state.ResumeTiming();
        model.saveNow();
    }
    model.waitForSaves();
}

// What the save thread then does: join the pieces and write the document.
void BM_SaveOnSaveThread(benchmark::State& state) {
    Fixture& data = fixture(state.range(0));
    AppModel model(Store(data.folder / "data"), AppLanguage::en);
    for (auto _ : state) {
        model.saveNow();
        model.waitForSaves();
    }
}

// The longest the event loop waits between two turns while a 40 MB picture is hashed and
// prepared on other threads, with a 1 ms timer ticking.
void BM_LongestStallWhilePreparingAPicture(benchmark::State& state) {
    Fixture& data = fixture(10'000);
    static const std::vector<std::uint8_t> picture = [] {
        // About 40 MB of uncompressed TIFF with a gradient that does not compress away.
        const int width = 3640, height = 3640;
        std::vector<std::uint8_t> pixels(std::size_t(width) * height * 3);
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = std::uint8_t((i * 2654435761u) >> 24);
        auto png = ImageProcessing::encodePNG({width, height, 3, 0, pixels});
        return ImageProcessing::tiffData(*png).value();
    }();
    StallMeter meter;
    for (auto _ : state) {
        AppModel model(Store(data.folder / "data"), AppLanguage::en);
        ClipboardSnapshot copy;
        copy.types = {platform::PasteboardTypes::tiff};
        copy.imageData = picture;
        meter.start();
        model.record(std::move(copy));
        meter.tick();
        while (model.imagesInPreparation() > 0 || model.hasPendingSave())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        meter.tick();
        meter.ticker.stop();
        model.waitForSaves();
        model.deleteItem(model.items().front().id);
        model.saveNow();
        model.waitForSaves();
    }
    state.counters["picture_MB"] = double(picture.size()) / 1e6;
    meter.report(state);
}

}  // namespace

BENCHMARK(BM_ModelStart)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ModelStartInBackground)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CopyToResults)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_EngineRecord)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_ReloadItems)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(40);
BENCHMARK(BM_LongestStallWhileSaving)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_SaveOnMainThread)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SaveOnSaveThread)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LongestStallWhilePreparingAPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
