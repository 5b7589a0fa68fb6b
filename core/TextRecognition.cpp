// The words a picture's text is made of, and the engine in the picture library that reads
// them.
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

bool isNoise(const Word& word) {
    return word.text.empty() || (word.confidence < signsConfidence && !hasLetterOrDigit(word.text));
}

// A regular file of at most the size a reader is sent, whole.
std::optional<std::vector<std::uint8_t>> fileBytes(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > TextReaderProtocol::maxPictureBytes) return std::nullopt;
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> bytes(size);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) return std::nullopt;
    return bytes;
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

std::optional<std::filesystem::path> dataFolder() {
    std::vector<std::filesystem::path> candidates;
    if (const char* prefix = std::getenv("TESSDATA_PREFIX"); prefix && *prefix) candidates.emplace_back(prefix);
    candidates.emplace_back("/usr/share/tesseract-ocr/5/tessdata");
    candidates.emplace_back("/usr/share/tesseract-ocr/4.00/tessdata");
    for (const auto& folder : candidates) {
        std::error_code error;
        if (std::filesystem::exists(folder / "eng.traineddata", error)) return folder;
    }
    return std::nullopt;
}

std::optional<Prepared> preparePNG(std::span<const std::uint8_t> png) {
    const auto* library = PictureLibrary::functions();
    return library ? library->preparePNG(png) : std::nullopt;
}

std::optional<Prepared> preparePNG(const std::filesystem::path& png) {
    const auto bytes = fileBytes(png);
    return bytes ? preparePNG(*bytes) : std::nullopt;
}

std::string normalisedText(const std::vector<Line>& lines) {
    std::string text;
    bool paragraphPending = false;
    for (const auto& line : lines) {
        if (line.startsParagraph) paragraphPending = true;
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
        if (!text.empty()) text += paragraphPending ? "\n\n" : "\n";
        text += joined;
        paragraphPending = false;
    }
    return text;
}

}  // namespace TextRecognition

namespace {

bool isCancelled(const TextRecognition::Control& control) {
    return control.cancelled && control.cancelled();
}

}  // namespace

void TextRecognizer::EngineCloser::operator()(TextRecognition::Engine* engine) const {
    PictureLibrary::functions()->closeEngine(engine);
}

TextRecognizer::TextRecognizer(TextRecognition::Languages languages) : languages_(std::move(languages)) {
    const auto folder = TextRecognition::dataFolder();
    const auto* library = PictureLibrary::functions();
    if (!folder || languages_.empty() || !library) return;
    engine_.reset(library->openEngine(*folder, TextRecognition::languageString(languages_)));
}

TextRecognizer::~TextRecognizer() = default;

bool TextRecognizer::ready() const {
    return engine_ != nullptr;
}

std::optional<std::string> TextRecognizer::recognise(const std::filesystem::path& png,
                                                     const TextRecognition::Control& control) {
    if (!engine_ || isCancelled(control)) return std::nullopt;
    const auto bytes = TextRecognition::fileBytes(png);
    if (!bytes) return std::nullopt;
    return recognise(*bytes, control);
}

std::optional<std::string> TextRecognizer::recognise(std::span<const std::uint8_t> png,
                                                     const TextRecognition::Control& control) {
    if (!engine_ || isCancelled(control)) return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    const auto picture = TextRecognition::preparePNG(png);
    if (!picture) return std::nullopt;
    // The limit is the whole reading's, preparing the picture included.
    TextRecognition::Control rest = control;
    if (control.timeLimit.count() > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        rest.timeLimit = std::max(control.timeLimit - spent, std::chrono::milliseconds(1));
    }
    return recognise(*picture, rest);
}

std::optional<std::string> TextRecognizer::recognise(const TextRecognition::Prepared& picture,
                                                     const TextRecognition::Control& control) {
    if (!engine_ || isCancelled(control) || picture.width <= 0 || picture.height <= 0) return std::nullopt;
    const auto lines = PictureLibrary::functions()->readLines(*engine_, picture, control);
    if (!lines) return std::nullopt;
    return TextRecognition::normalisedText(*lines);
}

}  // namespace vellumor
