#include "core/History.h"

#include "core/Json.h"

#include <algorithm>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace vellumor {

HistoryError::HistoryError(Code code) : std::runtime_error("No history entry has this identifier"), code(code) {}

History::History(std::vector<ClipItem> given) {
    const auto later = [](const ClipItem& a, const ClipItem& b) { return a.copiedAt > b.copiedAt; };
    // Documents we wrote are in order already; sorting them would only move every entry.
    if (!std::is_sorted(given.begin(), given.end(), later)) std::stable_sort(given.begin(), given.end(), later);
    items.reserve(given.size());  // no reallocation: `seen` points into the kept entries
    std::unordered_set<std::string_view> seen;
    for (auto& entry : given) {
        if (seen.contains(entry.contentHash)) continue;
        items.push_back(std::move(entry));
        seen.insert(items.back().contentHash);
    }
}

std::size_t History::pinnedCount() const {
    return std::size_t(std::count_if(items.begin(), items.end(), [](const ClipItem& entry) { return entry.isPinned; }));
}

namespace {

auto findID(std::vector<ClipItem>& items, const UUID& id) {
    return std::find_if(items.begin(), items.end(), [&](const ClipItem& entry) { return entry.id == id; });
}

}  // namespace

std::optional<ClipItem> History::item(const UUID& id) const {
    auto found = std::find_if(items.begin(), items.end(), [&](const ClipItem& entry) { return entry.id == id; });
    if (found == items.end()) return std::nullopt;
    return *found;
}

std::optional<ClipItem> History::touch(std::string_view hash, Date now,
                                       const std::optional<std::string>& sourceBundleID,
                                       const std::optional<std::string>& sourceAppName) {
    auto found =
        std::find_if(items.begin(), items.end(), [&](const ClipItem& entry) { return entry.contentHash == hash; });
    if (found == items.end()) return std::nullopt;
    ClipItem entry = std::move(*found);
    items.erase(found);
    entry.copiedAt = std::max(entry.copiedAt, now);
    if (sourceBundleID) entry.sourceBundleID = sourceBundleID;
    if (sourceAppName) entry.sourceAppName = sourceAppName;
    items.insert(items.begin(), entry);
    return entry;
}

namespace {

// Moves the entries that match out of the list, both sides keeping their order. The
// list is compacted in place, so a call that matches nothing moves nothing.
template <typename Predicate> std::vector<ClipItem> takeOut(std::vector<ClipItem>& items, Predicate matches) {
    std::vector<ClipItem> removed;
    auto kept = items.begin();
    for (auto entry = items.begin(); entry != items.end(); ++entry) {
        if (matches(*entry)) {
            removed.push_back(std::move(*entry));
        } else {
            if (kept != entry) *kept = std::move(*entry);
            ++kept;
        }
    }
    items.erase(kept, items.end());
    return removed;
}

}  // namespace

std::optional<ClipItem> History::insert(ClipItem entry) {
    // All matches go, not only the first: one entry can share the id and another the
    // hash, and leaving either would put the same content or id in the list twice.
    std::optional<ClipItem> replaced;
    auto sameContentOrID = [&](const ClipItem& existing) {
        return existing.contentHash == entry.contentHash || existing.id == entry.id;
    };
    for (ClipItem& existing : takeOut(items, sameContentOrID)) {
        entry.isPinned = entry.isPinned || existing.isPinned;
        entry.createdAt = std::min(entry.createdAt, existing.createdAt);
        if (!replaced) replaced = std::move(existing);
    }
    auto place = std::find_if(items.begin(), items.end(),
                              [&](const ClipItem& other) { return other.copiedAt <= entry.copiedAt; });
    items.insert(place, std::move(entry));
    return replaced;
}

bool History::markUsed(const UUID& id, Date now) {
    auto found = findID(items, id);
    if (found == items.end()) return false;
    ClipItem entry = std::move(*found);
    items.erase(found);
    entry.copiedAt = std::max(entry.copiedAt, now);
    items.insert(items.begin(), std::move(entry));
    return true;
}

std::optional<ClipItem> History::deleteItem(const UUID& id) {
    auto found = findID(items, id);
    if (found == items.end()) return std::nullopt;
    ClipItem entry = std::move(*found);
    items.erase(found);
    return entry;
}

std::vector<ClipItem> History::clear(bool keepingPinned) {
    return takeOut(items, [&](const ClipItem& entry) { return !(keepingPinned && entry.isPinned); });
}

void History::setPinned(bool pinned, const UUID& id) {
    auto found = findID(items, id);
    if (found == items.end()) throw HistoryError(HistoryError::notFound);
    found->isPinned = pinned;
}

std::vector<ClipItem> History::prune(Date now, Retention retention, const Calendar& calendar) {
    const auto limit = cutoff(retention, now, calendar);
    if (!limit) return {};
    return takeOut(items, [&](const ClipItem& entry) { return !entry.isPinned && entry.copiedAt < *limit; });
}

void encodeJSON(JsonWriter& writer, const History& history) {
    writer.beginObject();
    writer.key("items");
    writer.beginArray();
    for (const auto& entry : history.items) encodeJSON(writer, entry);
    writer.endArray();
    writer.key("version");
    writer.number(history.version);
    writer.endObject();
}

template <> History decodeJSON<History>(const JsonValue& value) {
    const JsonObjectReader object(value);
    const std::int64_t version = object.optionalInt64("version").value_or(1);
    std::vector<ClipItem> items;
    if (auto list = object.present("items"))
        list->forEachElement([&](const JsonValue& element) { items.push_back(decodeJSON<ClipItem>(element)); });
    History history(std::move(items));
    history.version = version;
    return history;
}

}  // namespace vellumor
