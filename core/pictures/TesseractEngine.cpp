// Reading the lines of a prepared picture with Tesseract. Only the text reader links this:
// the program itself never loads the engine.
#include "core/pictures/TesseractEngine.h"

#include <tesseract/baseapi.h>
#include <tesseract/ocrclass.h>
#include <tesseract/resultiterator.h>

#include <memory>
#include <omp.h>

namespace vellumor::TesseractEngine {

struct Engine {
    tesseract::TessBaseAPI api;
};

namespace {

using TextRecognition::Control;
using TextRecognition::Prepared;

bool shouldStop(void* control, int) { return static_cast<const Control*>(control)->isCancelled(); }

// Debian's engine runs each line's network on several OpenMP threads, which costs more
// processor time than it saves; one worker reads one picture on one core.
void useOneThread() {
    static const bool once = [] {
        omp_set_max_active_levels(0);
        return true;
    }();
    (void)once;
}

std::vector<TextRecognition::Line> engineLines(tesseract::TessBaseAPI& api) {
    std::vector<TextRecognition::Line> lines;
    std::unique_ptr<tesseract::ResultIterator> it(api.GetIterator());
    if (!it) return lines;
    do {
        if (it->Empty(tesseract::RIL_WORD)) continue;
        if (lines.empty() || it->IsAtBeginningOf(tesseract::RIL_TEXTLINE)) {
            lines.push_back({.startsParagraph = it->IsAtBeginningOf(tesseract::RIL_PARA)});
        }
        const std::unique_ptr<char[]> word(it->GetUTF8Text(tesseract::RIL_WORD));
        if (!word) continue;
        lines.back().words.push_back({word.get(), it->Confidence(tesseract::RIL_WORD)});
    } while (it->Next(tesseract::RIL_WORD));
    return lines;
}

}  // namespace

Engine* open(const std::filesystem::path& dataFolder, const std::string& languages) {
    useOneThread();
    auto engine = std::make_unique<Engine>();
    // The engine reports on standard error; nothing of a picture is ever logged.
    std::vector<std::string> names{"debug_file"};
    std::vector<std::string> values{"/dev/null"};
    if (engine->api.Init(dataFolder.c_str(), languages.c_str(), tesseract::OEM_LSTM_ONLY, nullptr, 0, &names, &values,
                         false) != 0) {
        return nullptr;
    }
    engine->api.SetPageSegMode(tesseract::PSM_AUTO);
    return engine.release();
}

void close(Engine* engine) {
    delete engine;
}

std::optional<std::vector<TextRecognition::Line>> readLines(Engine& engine, const Prepared& picture,
                                                            const Control& control) {
    tesseract::TessBaseAPI& api = engine.api;
    api.SetImage(picture.pixels.data(), picture.width, picture.height, 1, picture.width);
    // Screens are drawn at about 96 pixels an inch; the engine sizes its noise filters by it.
    api.SetSourceResolution(static_cast<int>(96 * picture.scale));

    tesseract::ETEXT_DESC monitor;
    monitor.cancel = shouldStop;
    monitor.cancel_this = const_cast<Control*>(&control);
    if (control.timeLimit.count() > 0) monitor.set_deadline_msecs(static_cast<std::int32_t>(control.timeLimit.count()));
    api.Recognize(&monitor);
    if (control.isCancelled()) {
        api.Clear();
        return std::nullopt;
    }
    auto lines = engineLines(api);
    api.Clear();
    return lines;
}

}  // namespace vellumor::TesseractEngine
