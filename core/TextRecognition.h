// Reading the text inside a stored picture, on this computer, with Tesseract.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Strings.h"

namespace vellumor {

namespace TextRecognition {

// Tesseract language codes, English first ("eng", "nld").
using Languages = std::vector<std::string>;

// English plus the interface language.
Languages languagesFor(AppLanguage interfaceLanguage);

// Tesseract's own form of a language list: "eng+nld".
std::string languageString(const Languages& languages);

// The installed language data folder (Debian's tesseract-ocr-* packages), or none when
// no language data is installed. TESSDATA_PREFIX wins when set.
std::optional<std::filesystem::path> dataFolder();

// How one picture is read.
struct Control {
    // Asked between words, and between the steps before them; true stops the reading.
    std::function<bool()> cancelled;
    // Past this much wall time the reading gives up with the words read so far. The
    // engine looks at it only between words: TextReaderProcess holds it at every moment.
    std::chrono::milliseconds timeLimit{10'000};
};

// A picture prepared for the engine: one grey band, dark text on a light ground, large
// enough for the engine's line height.
struct Prepared {
    int width = 0;
    int height = 0;
    double scale = 1;  // of the prepared picture to the stored one
    std::vector<std::uint8_t> pixels;  // rows packed, one byte a pixel
};

// The stored PNG read and prepared, or none when it cannot be read or is out of bounds.
std::optional<Prepared> preparePNG(std::span<const std::uint8_t> png);
std::optional<Prepared> preparePNG(const std::filesystem::path& png);

// One line of the engine's output and how sure it was of each word.
struct Word {
    std::string text;
    float confidence = 0;  // 0 to 100
};
struct Line {
    std::vector<Word> words;
    bool startsParagraph = false;
};

// Tesseract with its language data loaded; made and used only by the picture library
// (core/PictureLibrary.h).
struct Engine;

// The text a user would copy: lines in reading order, a blank line between paragraphs,
// lines whose every word the engine barely believed dropped as noise, trimmed.
std::string normalisedText(const std::vector<Line>& lines);

}  // namespace TextRecognition

// One engine, loaded once and reused for picture after picture, on one thread at a time.
// Loading the language data is the expensive part, so a worker keeps one of these.
class TextRecognizer {
public:
    explicit TextRecognizer(TextRecognition::Languages languages);
    ~TextRecognizer();
    TextRecognizer(const TextRecognizer&) = delete;
    TextRecognizer& operator=(const TextRecognizer&) = delete;

    // False when the language data could not be loaded; recognise then gives none.
    bool ready() const;
    const TextRecognition::Languages& languages() const { return languages_; }

    // The text in the stored PNG, "" when there is none (or only noise). None when the
    // reading was cancelled, the file cannot be read, or the engine is not ready.
    std::optional<std::string> recognise(const std::filesystem::path& png,
                                         const TextRecognition::Control& control = {});
    std::optional<std::string> recognise(std::span<const std::uint8_t> png,
                                         const TextRecognition::Control& control = {});
    std::optional<std::string> recognise(const TextRecognition::Prepared& picture,
                                         const TextRecognition::Control& control = {});

private:
    struct EngineCloser {
        void operator()(TextRecognition::Engine* engine) const;
    };

    TextRecognition::Languages languages_;
    std::unique_ptr<TextRecognition::Engine, EngineCloser> engine_;
};

}  // namespace vellumor
