// The texts of a history row and of the preview's footer, as pure functions of an entry.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/Models.h"
#include "core/Strings.h"

namespace vellumor::RowText {

inline constexpr std::int64_t titleLength = 120;
inline constexpr std::size_t badgedRows = 9;

// The row's title: the text on one line, the picture's size, or the file names.
std::string title(const ClipItem& item, const Strings& strings);
// The kind part, the source application and the age, joined with " · "; while a search
// finds its words in a picture's recognised text, those words in context instead (the
// row is too narrow for both, and the preview's footer names the source and the age).
std::string subtitle(const ClipItem& item, Date now, const Strings& strings, const Calendar& calendar,
                     std::string_view query = {});
// The words around the first one of a picture's recognised text that holds a word of the
// query, on one line, cut with "…" at either side: "…click Save to keep your…". None
// when the entry has no recognised text or the search found it by something else.
std::optional<std::string> recognizedMatch(const ClipItem& item, std::string_view query);
// The keys that paste the first nine rows ("⌘1", or "Ctrl+1" on Linux); none after them.
std::optional<std::string> badge(std::size_t row, Platform platform);
// What a screen reader says for the row.
std::string accessibilityLabel(const ClipItem& item, Date now, const Strings& strings, const Calendar& calendar);

// The last component of a path (the file's name).
std::string fileName(std::string_view path);

}  // namespace vellumor::RowText

namespace vellumor::PreviewText {

inline constexpr std::size_t maxCharacters = 6000;
inline constexpr std::size_t maxFileRows = 50;

// The text as the preview shows it: whole up to 6,000 characters, else the first 6,000
// and "…".
std::string shown(std::string_view text);
// The line above the source line: counts of a text, the kind of a link or files, the size
// of a picture; none for a picture without size information.
std::optional<std::string> detail(const ClipItem& item, const Strings& strings);
// The words read in a picture as the preview shows them, without white space at either
// end; none for other entries and for pictures where nothing was read.
std::optional<std::string> recognizedText(const ClipItem& item);
// The link as shown and opened: the text without white space at either end.
std::string link(const ClipItem& item);
// The folder of a path, with the home folder written as "~".
std::string folder(std::string_view path, std::string_view home);
// "+ N" under a list of files longer than the preview shows; none otherwise.
std::optional<std::string> moreFiles(std::size_t pathCount);

}  // namespace vellumor::PreviewText
