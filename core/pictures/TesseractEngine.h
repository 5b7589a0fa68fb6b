// Tesseract with its language data loaded, for the text reader (TextRecognizer.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/TextRecognition.h"

namespace vellumor::TesseractEngine {

struct Engine;

// An engine with the languages ("eng+nld") loaded from the data folder, or null.
Engine* open(const std::filesystem::path& dataFolder, const std::string& languages);
void close(Engine* engine);
// The engine's lines for the picture, or none when the reading was cancelled.
std::optional<std::vector<TextRecognition::Line>> readLines(Engine& engine, const TextRecognition::Prepared& picture,
                                                            const TextRecognition::Control& control);

}  // namespace vellumor::TesseractEngine
