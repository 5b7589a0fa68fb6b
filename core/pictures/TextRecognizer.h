// The engine as the text reader uses it: loaded once and reused picture after picture.
// Only the reader (TextReaderMain.cpp), the tests and the benchmarks link it; the program
// reads through TextReaderProcess.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "core/TextRecognition.h"
#include "core/pictures/TesseractEngine.h"

namespace vellumor {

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
        void operator()(TesseractEngine::Engine* engine) const;
    };

    TextRecognition::Languages languages_;
    std::unique_ptr<TesseractEngine::Engine, EngineCloser> engine_;
};

}  // namespace vellumor
