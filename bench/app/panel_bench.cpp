// How quickly the history panel answers with a large history, on the offscreen platform:
// opening it (shown and painted), one typed character (the search and the list painted
// again), scrolling a page, marking one more row with 10,000 marked, putting the marked
// rows in copy order, and the memory its thumbnails take.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWindow>
#include <cstdio>
#include <map>

#include "SampleHistory.h"
#include "app/model/ClipboardMonitor.h"
#include "app/panel/HistoryList.h"
#include "app/panel/PanelController.h"
#include "app/panel/PanelView.h"
#include "app/platform/headless/FilePasteboard.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/platform/headless/HeadlessKeySender.h"
#include "app/shared/ThumbnailCache.h"
#include "core/SeveralEntries.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;

const char* const words[] = {"invoice", "meeting", "report", "figures", "deploy", "server", "holiday", "contract",
                             "question", "answer", "budget", "release", "design", "review", "ticket", "customer"};

// A history of `count` entries: mostly texts, then links, files and pictures (1 in 40,
// each with its thumbnail file).
struct Panel {
    sample::Fixture fixture;
    QTemporaryDir clipboardFolder;
    platform::FilePasteboard pasteboard{std::filesystem::path(clipboardFolder.path().toStdString())};
    platform::HeadlessApplications applications;
    platform::HeadlessKeySender keys;
    std::unique_ptr<ClipboardMonitor> monitor;
    std::unique_ptr<PanelController> controller;

    explicit Panel(int count) {
        sample::Builder history(fixture.store);
        const Date now = fixture.time;
        for (int i = 0; i < count; ++i) {
            const Date at = now - std::chrono::seconds(30 * i + 1);
            const std::string word = words[i % 16];
            const std::string other = words[(i * 7 + 3) % 16];
            switch (i % 40) {
            case 3:
            case 17:
            case 29:
            case 35: history.link("https://" + word + ".example.org/" + other + "/" + std::to_string(i), at, "Firefox"); break;
            case 8:
            case 22:
            case 31: history.files({"/home/ann/Documents/" + word + "-" + std::to_string(i) + ".pdf"}, at, "Files"); break;
            case 13: history.image(1280, 800, at, "Screenshot"); break;
            default:
                history.text("Note " + std::to_string(i) + ": the " + word + " for the " + other +
                                 " is ready; see the attached " + words[(i * 3) % 16] + " and reply before Friday.",
                             at, i % 3 ? "Editor" : "Terminal");
            }
        }
        history.write();
        fixture.load();
        monitor = std::make_unique<ClipboardMonitor>(*fixture.model, pasteboard, applications);
        controller = std::make_unique<PanelController>(*fixture.model, *monitor, pasteboard, applications, keys);
    }
    QWidget& window() { return *controller->window(); }
    PanelView& view() { return *controller->view(); }
    HistoryListView& list() { return *view().list()->view(); }
};

// Made once per size and kept for every benchmark of that size; gone before the application.
std::map<int, std::unique_ptr<Panel>> panels;

Panel& panel(int count) {
    auto& made = panels[count];
    if (!made) made = std::make_unique<Panel>(count);
    return *made;
}

// The window is on the screen: at once offscreen, after the X server mapped it on X11.
void waitUntilExposed(QWidget& window) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) &&
           std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The shortcut pressed to the panel shown, mapped and painted in full.
// One timed opening, the hiding after it left out of the time.
void openAndHide(benchmark::State& state, Panel& p) {
    p.controller->toggle();
    waitUntilExposed(p.window());
    p.window().repaint();
    state.PauseTiming();
    p.controller->hide();
    QCoreApplication::processEvents();
    state.ResumeTiming();
}

void BM_OpenPanel(benchmark::State& state) {
    Panel& p = panel(static_cast<int>(state.range(0)));
    p.controller->prepareWindow();
    for (auto _ : state) openAndHide(state, p);
}

// The same after the hidden panel let its window go: the window is built again first.
void BM_OpenReleasedPanel(benchmark::State& state) {
    Panel& p = panel(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        p.controller->releaseWindow();
        state.ResumeTiming();
        openAndHide(state, p);
    }
}

// One character typed into the search field to the list painted with the new results.
void BM_TypeCharacter(benchmark::State& state) {
    Panel& p = panel(static_cast<int>(state.range(0)));
    p.controller->show();
    p.window().repaint();
    QWidget* field = p.view().searchField();
    const QString typed = QStringLiteral("report");
    int position = 0;
    for (auto _ : state) {
        const QChar character = typed.at(position);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A + (character.unicode() - u'a'), Qt::NoModifier, character);
        QApplication::sendEvent(field, &press);
        p.window().repaint();
        state.PauseTiming();
        if (++position == typed.size()) {
            position = 0;
            p.view().searchField()->clear();
            p.fixture.model->setQuery({});
            p.window().repaint();
        }
        state.ResumeTiming();
    }
    state.counters["results"] = static_cast<double>(p.fixture.model->resultCount());
    p.fixture.model->setQuery({});
    p.controller->hide();
}

// Scrolling the list down by a page, painted; thumbnails come in the background.
void BM_ScrollPage(benchmark::State& state) {
    Panel& p = panel(static_cast<int>(state.range(0)));
    p.controller->show();
    p.window().repaint();
    QScrollBar* bar = p.list().verticalScrollBar();
    for (auto _ : state) {
        const int next = bar->value() + bar->pageStep();
        bar->setValue(next > bar->maximum() ? 0 : next);
        p.list().viewport()->repaint();
        state.PauseTiming();
        QCoreApplication::processEvents();  // thumbnails read meanwhile arrive between pages
        state.ResumeTiming();
    }
    ThumbnailCache::shared().waitForLoads();
    state.counters["cacheMiB"] = static_cast<double>(ThumbnailCache::shared().totalCost()) / (1024.0 * 1024.0);
    state.counters["cacheEntries"] = ThumbnailCache::shared().count();
    state.counters["limitMiB"] = ThumbnailCache::costLimit / (1024.0 * 1024.0);
    p.controller->hide();
}

// With 10,000 rows marked, Shift+Down: one more row marked, the highlight moved, the
// footer, the preview's count and the list painted again. One keystroke must stay one frame.
void BM_ExtendMarks(benchmark::State& state) {
    Panel& p = panel(static_cast<int>(state.range(0)));
    p.controller->show();
    AppModel& model = *p.fixture.model;
    model.marks().clear();
    for (std::size_t row = 0; row < 10000; ++row) model.marks().mark(model.result(row));
    model.select(model.result(10000).id);
    p.window().repaint();
    for (auto _ : state) {
        const QKeyEvent press(QEvent::KeyPress, Qt::Key_Down, Qt::ShiftModifier);
        p.controller->handle(press);
        p.window().repaint();
        state.PauseTiming();
        if (model.selectedIndex().value_or(0) + 2 >= model.resultCount()) model.select(model.result(10000).id);
        state.ResumeTiming();
    }
    state.counters["marked"] = static_cast<double>(model.marks().count());
    model.marks().clear();
    p.controller->hide();
}

// Return with 10,000 rows marked: the marked entries in the order they were copied.
void BM_MarkedInCopyOrder(benchmark::State& state) {
    Panel& p = panel(static_cast<int>(state.range(0)));
    AppModel& model = *p.fixture.model;
    model.marks().clear();
    for (std::size_t row = 0; row < model.resultCount(); row += model.resultCount() / 10000)
        model.marks().mark(model.result(row));
    const EntryMarks& marks = model.marks();
    std::size_t queued = 0;
    for (auto _ : state) {
        const auto order = SeveralEntries::inCopyOrder(model.items(), [&](const UUID& id) { return marks.isMarked(id); });
        queued = order.size();
        benchmark::DoNotOptimize(order.data());
    }
    state.counters["queued"] = static_cast<double>(queued);
    model.marks().clear();
}

BENCHMARK(BM_ExtendMarks)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_MarkedInCopyOrder)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenPanel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_OpenReleasedPanel)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_TypeCharacter)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(30);
BENCHMARK(BM_ScrollPage)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(300);

}  // namespace
}  // namespace vellumor

int main(int argc, char** argv) {
    // Offscreen unless told otherwise (QT_QPA_PLATFORM=xcb under Xvfb measures the mapping too).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says at every show that it cannot grab or raise; not news here.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
        if (type == QtFatalMsg) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    });
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    vellumor::panels.clear();
    return 0;
}
