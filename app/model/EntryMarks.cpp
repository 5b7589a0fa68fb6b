/*
 * Keeps the ids of marked entries, with the unmergeable ones also in a second set that stays a
 * subset of the first. Mergeability is judged once, on marking, and changed is emitted only for
 * real changes.
 */
#include "app/model/EntryMarks.h"

#include "core/SeveralEntries.h"

namespace vellumor {

void EntryMarks::mark(const ClipItem& item) {
    if (!marked_.insert(item.id).second) return;
    if (!SeveralEntries::canMerge(item)) unmergeable_.insert(item.id);
    Q_EMIT changed();
}

void EntryMarks::unmark(const UUID& id) {
    if (marked_.erase(id) == 0) return;
    unmergeable_.erase(id);
    Q_EMIT changed();
}

void EntryMarks::toggle(const ClipItem& item) {
    if (isMarked(item.id)) unmark(item.id);
    else mark(item);
}

void EntryMarks::clear() {
    if (marked_.empty()) return;
    marked_.clear();
    unmergeable_.clear();
    Q_EMIT changed();
}

}  // namespace vellumor
