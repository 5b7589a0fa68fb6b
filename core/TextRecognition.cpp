// The words a picture's text is made of, and the picture the engine is given.
#include "core/TextRecognition.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include "core/PictureLibrary.h"
#include "core/TextReaderProtocol.h"

namespace vellumor {

namespace TextRecognition {

namespace {

// A line whose every word the engine believed less than this is noise.
constexpr float noiseConfidence = 45;
// A word of signs alone (no letter or digit) believed less than this is noise too: the
// edges of boxes and check boxes read as brackets and dashes.
constexpr float signsConfidence = 60;

// U8_NEXT moves i past each whole character, so the loop has no step of its own. Ill-formed bytes
// give a negative c and are skipped, and an empty word gives false.
bool hasLetterOrDigit(std::string_view word) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(word.data());
    const auto length = static_cast<std::int32_t>(word.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0 && u_isalnum(c)) return true;
    }
    return false;
}

// Judges one word within a line that normalisedText has already kept. A "[" believed 59 is dropped
// and one believed 60 stays, while "ok" believed 10 stays because it has letters.
bool isNoise(const Word& word) {
    return word.text.empty() || (word.confidence < signsConfidence && !hasLetterOrDigit(word.text));
}

}  // namespace

Languages languagesFor(AppLanguage interfaceLanguage) {
    switch (interfaceLanguage) {
    case AppLanguage::nl:
        return {"eng", "nld"};
    case AppLanguage::en:
        break;
    }
    return {"eng"};
}

std::string languageString(const Languages& languages) {
    std::string joined;
    for (const auto& language : languages) {
        if (!joined.empty()) joined += '+';
        joined += language;
    }
    return joined;
}

// A folder counts only if it holds the English data, which languagesFor always asks for; other
// languages are not checked here. A TESSDATA_PREFIX that is empty or lacks that file falls through
// to the system folders.
std::optional<std::filesystem::path> dataFolder() {
    std::vector<std::filesystem::path> candidates;
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) candidates.emplace_back(prefix);
    candidates.emplace_back("/usr/share/tesseract-ocr/5/tessdata");
    candidates.emplace_back("/usr/share/tesseract-ocr/4.00/tessdata");
    for (const auto& folder : candidates) {
        // With an error code, a folder that cannot be looked into counts as absent instead of
        // throwing.
        std::error_code error;
        if (std::filesystem::exists(folder / "eng.traineddata", error)) return folder;
    }
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> pictureBytes(const std::filesystem::path& png) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(png, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(png, error);
    // Checked before the vector is made, so an oversized file costs no memory.
    if (error || size > TextReaderProtocol::maxPictureBytes) return std::nullopt;
    std::ifstream file(png, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    // A file that shrank since its size was taken gives a short read, which fails the stream and
    // so returns none.
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
}

std::optional<Prepared> preparePNG(std::span<const std::uint8_t> png) {
    const auto* library = PictureLibrary::functions();
    return library ? library->preparePNG(png) : std::nullopt;
}

std::optional<Prepared> preparePNG(const std::filesystem::path& png) {
    const auto bytes = pictureBytes(png);
    return bytes ? preparePNG(*bytes) : std::nullopt;
}

std::string normalisedText(const std::vector<Line>& lines) {
    std::string text;
    bool paragraphPending = false;
    for (const auto& line : lines) {
        // Kept until a line is really written, so a paragraph break survives when its first line
        // is dropped: "A", a noise line that starts a paragraph, then "B" gives "A\n\nB".
        if (line.startsParagraph) paragraphPending = true;
        // One believed word saves its line: words at 30 and 80 both go on to isNoise, but a line
        // with only the 30 is dropped. A line without words counts as noise too.
        const bool noise = std::all_of(line.words.begin(), line.words.end(),
                                       [](const Word& word) { return word.confidence < noiseConfidence; });
        if (noise) continue;
        std::string joined;
        for (const auto& word : line.words) {
            if (isNoise(word)) continue;
            if (!joined.empty()) joined += ' ';
            joined += word.text;
        }
        if (joined.empty()) continue;
        // The break goes before a line, never after it, so the text neither starts nor ends with
        // one.
        if (!text.empty()) text += paragraphPending ? "\n\n" : "\n";
        text += joined;
        paragraphPending = false;
    }
    return text;
}

}  // namespace TextRecognition

}  // namespace vellumor
