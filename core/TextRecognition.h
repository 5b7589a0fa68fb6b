// Reading the text inside a stored picture, on this computer, with Tesseract: the words
// kept of what the engine reads, and the picture as it is given to the engine. The
// engine itself runs in the text reader (core/pictures/TextRecognizer.h).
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

    bool isCancelled() const { return cancelled && cancelled(); }
};

// A picture prepared for the engine: one grey band, dark text on a light ground, large
// enough for the engine's line height.
struct Prepared {
    int width = 0;
    int height = 0;
    double scale = 1;  // of the prepared picture to the stored one
    std::vector<std::uint8_t> pixels;  // rows packed, one byte a pixel
};

// A stored PNG's bytes, if it is a regular file no larger than a reader is sent.
std::optional<std::vector<std::uint8_t>> pictureBytes(const std::filesystem::path& png);

// The stored PNG read and prepared (by the picture library), or none when it cannot be
// read or is out of bounds.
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

// The text a user would copy: lines in reading order, a blank line between paragraphs,
// lines whose every word the engine barely believed dropped as noise, trimmed.
std::string normalisedText(const std::vector<Line>& lines);

}  // namespace TextRecognition

}  // namespace vellumor
