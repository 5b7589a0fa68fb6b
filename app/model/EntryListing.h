// How `vellumor list` shows an entry: a line of its id and a one-line preview, or an
// object of JSON, for launchers and scripts.
#pragma once

#include <cstddef>
#include <string>

#include "app/model/CommandProtocol.h"
#include "core/Models.h"

namespace vellumor::EntryListing {

// The longest preview, in characters, before it is cut with "…".
inline constexpr std::size_t previewCharacters = 100;

// One line of the entry's content: tabs, line breaks, backslashes and other control
// characters as visible escapes (\t, \n, \\, \x1b), so that a launcher shows one row per
// entry and the first tab of a line always ends its id.
std::string preview(const ClipItem& item);

// The entry's record in the format, with its end (a line feed, or NUL for `null`).
void append(std::string& out, const ClipItem& item, CommandProtocol::Format format);

}  // namespace vellumor::EntryListing
