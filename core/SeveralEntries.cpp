/*
 * Stateless helpers that order chosen entries by copy time, step through a queue of ids past
 * absent ones, and pick and join texts.
 */
#include "core/SeveralEntries.h"

#include <algorithm>

namespace vellumor::SeveralEntries {

std::vector<UUID> inCopyOrder(const std::vector<ClipItem>& items, const std::function<bool(const UUID&)>& chosen) {
    std::vector<const ClipItem*> picked;
    // Walked from the end so that, with equal times, the lower entry comes first; the sort must be
    // stable to keep that.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        if (chosen(it->id)) picked.push_back(&*it);
    std::stable_sort(picked.begin(), picked.end(),
                     [](const ClipItem* a, const ClipItem* b) { return a->copiedAt < b->copiedAt; });
    std::vector<UUID> ids;
    ids.reserve(picked.size());
    for (const ClipItem* item : picked) ids.push_back(item->id);
    return ids;
}

std::optional<std::size_t> nextPresent(const std::vector<UUID>& queue, std::size_t from,
                                       const std::function<bool(const UUID&)>& present) {
    // A `from` at or past the end gives no position.
    for (std::size_t i = from; i < queue.size(); ++i)
        if (present(queue[i])) return i;
    return std::nullopt;
}

bool canMerge(const ClipItem& item) { return item.kind == ClipKind::text || item.kind == ClipKind::link; }

std::string merged(const std::vector<std::string_view>& texts, MergeSeparator separator) {
    const std::string_view between = separator == MergeSeparator::lineBreak ? "\n"
                                     : separator == MergeSeparator::space   ? " "
                                                                       : "";
    std::string result;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Empty texts still get their separator: "a", "", "b" joined by spaces gives "a", two
        // spaces, "b".
        if (i > 0) result += between;
        result += texts[i];
    }
    return result;
}

}  // namespace vellumor::SeveralEntries
