// What `vellumor get` gives of an entry: its bytes in one of the MIME types it has.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/HistoryEngine.h"
#include "core/Models.h"

namespace vellumor::EntryContent {

// The MIME types the entry can be given in, its own form first: text as
// "text/plain;charset=utf-8" (and its rich forms as recorded), a link also as
// "text/uri-list", a picture as "image/png", files as "text/uri-list" and as their
// paths one per line.
std::vector<std::string> types(const ClipItem& item);

// The type of `types` that a name asks for, in any letter case and by its usual other
// names ("text/plain", "UTF8_STRING", "application/rtf"); none for one the entry lacks.
// An empty name asks for the entry's own form.
std::optional<std::string> typeFor(const ClipItem& item, std::string_view asked);

// The bytes themselves, or the stored file that holds them (a picture).
using Content = std::variant<std::string, std::filesystem::path>;
// None when the type is not one of `types`, or its stored file is gone.
std::optional<Content> content(const ClipItem& item, const HistoryEngine& engine, std::string_view type);

}  // namespace vellumor::EntryContent
