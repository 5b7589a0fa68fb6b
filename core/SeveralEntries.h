// Rules for acting on several entries at once: the order they were copied in, the next
// one still in the history, and how texts are joined into one.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Models.h"

namespace vellumor::SeveralEntries {

// The chosen entries in the order they were copied, oldest first; entries copied at the
// same moment keep their history order reversed (lower in the list is older).
std::vector<UUID> inCopyOrder(const std::vector<ClipItem>& items, const std::function<bool(const UUID&)>& chosen);

// The position of the first entry at or after `from` that is still in the history.
std::optional<std::size_t> nextPresent(const std::vector<UUID>& queue, std::size_t from,
                                       const std::function<bool(const UUID&)>& present);

// Only texts and links can be joined: pictures and files have no text to join.
bool canMerge(const ClipItem& item);

// The texts joined in the given order.
std::string merged(const std::vector<std::string_view>& texts, MergeSeparator separator);

}  // namespace vellumor::SeveralEntries
