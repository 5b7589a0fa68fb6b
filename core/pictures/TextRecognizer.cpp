/*
 * Turns a stored PNG into text with one engine that is loaded at construction and kept for every
 * reading. The path overload loads the bytes, the bytes overload prepares the picture, and the
 * last one runs the engine and filters its lines. Each checks the engine and cancellation again,
 * since each can be called directly.
 */
#include "core/pictures/TextRecognizer.h"

#include <algorithm>
#include <chrono>

namespace vellumor {

// Engine is only declared here, so the delete has to happen in TesseractEngine, where the type is
// complete.
void TextRecognizer::EngineCloser::operator()(TesseractEngine::Engine* engine) const {
    TesseractEngine::close(engine);
}

TextRecognizer::TextRecognizer(TextRecognition::Languages languages) : languages_(std::move(languages)) {
    const auto folder = TextRecognition::dataFolder();
    // Leaving early keeps engine_ null, as a failed open does; ready() and every recognise go by
    // that.
    if (!folder || languages_.empty()) return;
    engine_.reset(TesseractEngine::open(*folder, TextRecognition::languageString(languages_)));
}

TextRecognizer::~TextRecognizer() = default;

bool TextRecognizer::ready() const {
    return engine_ != nullptr;
}

std::optional<std::string> TextRecognizer::recognise(const std::filesystem::path& png,
                                                     const TextRecognition::Control& control) {
    if (!engine_ || control.isCancelled()) return std::nullopt;
    const auto bytes = TextRecognition::pictureBytes(png);
    if (!bytes) return std::nullopt;
    return recognise(*bytes, control);
}

std::optional<std::string> TextRecognizer::recognise(std::span<const std::uint8_t> png,
                                                     const TextRecognition::Control& control) {
    if (!engine_ || control.isCancelled()) return std::nullopt;
    const auto started = std::chrono::steady_clock::now();
    const auto picture = TextRecognition::preparePNG(png);
    if (!picture) return std::nullopt;
    // The limit is the whole reading's, preparing the picture included.
    TextRecognition::Control rest = control;
    if (control.timeLimit.count() > 0) {
        const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
        // At least 1 ms, because readLines takes zero or less as no limit: 10000 ms with 10200
        // spent would give -200 and run unbounded.
        rest.timeLimit = std::max(control.timeLimit - spent, std::chrono::milliseconds(1));
    }
    return recognise(*picture, rest);
}

std::optional<std::string> TextRecognizer::recognise(const TextRecognition::Prepared& picture,
                                                     const TextRecognition::Control& control) {
    if (!engine_ || control.isCancelled() || picture.width <= 0 || picture.height <= 0) return std::nullopt;
    const auto lines = TesseractEngine::readLines(*engine_, picture, control);
    // None means cancelled. A reading that ran out of time still returns the lines it has.
    if (!lines) return std::nullopt;
    return TextRecognition::normalisedText(*lines);
}

}  // namespace vellumor
