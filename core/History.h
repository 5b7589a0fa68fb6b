// The ordered history list: most recently copied or used first, each content once.
#pragma once

#include "core/Models.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor {

class HistoryError : public std::runtime_error {
public:
    enum Code { notFound };

    explicit HistoryError(Code code);
    Code code;

    friend bool operator==(const HistoryError& a, const HistoryError& b) { return a.code == b.code; }
};

struct History {
    std::int64_t version = 1;
    std::vector<ClipItem> items;

    History() = default;
    // Sorted by copiedAt, latest first (stable), keeping only the first entry of each
    // content hash; version 1.
    explicit History(std::vector<ClipItem> items);

    bool isEmpty() const { return items.empty(); }
    std::size_t count() const { return items.size(); }
    std::size_t pinnedCount() const;

    // The entry with this id, in place: valid until the history next changes.
    const ClipItem* find(const UUID& id) const;
    // A copy of the entry with this id.
    std::optional<ClipItem> item(const UUID& id) const;

    // Moves the entry with this hash to the front, copiedAt never going back in time;
    // a present source replaces the stored one. Gives the refreshed entry.
    std::optional<ClipItem> touch(std::string_view hash, Date now, const std::optional<std::string>& sourceBundleID,
                                  const std::optional<std::string>& sourceAppName);

    // Adds the entry at its place by copiedAt, ahead of entries with the same time.
    // Every entry with the same content hash or the same id is taken out and merged
    // into it (pinned if any was, the earliest createdAt). Gives the first entry taken
    // out, from the front.
    std::optional<ClipItem> insert(ClipItem item);
    // The same for an entry known to be new: its content hash was just looked for in
    // vain and its id was just made. Nothing is searched, so nothing is merged.
    void insertNew(ClipItem item);

    bool markUsed(const UUID& id, Date now);
    std::optional<ClipItem> deleteItem(const UUID& id);
    std::vector<ClipItem> clear(bool keepingPinned);
    // Throws HistoryError(notFound) when no entry has the id.
    void setPinned(bool pinned, const UUID& id);
    std::vector<ClipItem> prune(Date now, Retention retention, const Calendar& calendar);

    friend bool operator==(const History&, const History&) = default;
};

void encodeJSON(JsonWriter& writer, const History& history);
// The version is kept as read; the list is normalised as History(items) does.
template <> History decodeJSON<History>(const JsonValue& value);

// Fills up to `room` bytes at `into` with the next bytes of a document; 0 at its end.
using ReadBytes = std::function<std::size_t(char* into, std::size_t room)>;

// The same history, decoded entry by entry as the document is read, so that a long
// history is never held whole as bytes or as a parsed document. `expectedBytes` (the
// file's size) sizes the list. Gives none for a document laid out otherwise than the
// store writes it ({"items":[...] and then the other members}) and for one that is
// damaged: reading it whole tells which.
std::optional<History> decodeHistoryInPieces(const ReadBytes& read, std::size_t expectedBytes);

}  // namespace vellumor
