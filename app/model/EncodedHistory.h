// The compact history document, kept as one encoded piece per entry so that a save
// encodes only the entries that changed since the last one. Taking the pieces is cheap
// enough for the main thread; joining them into the document is left to the writer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/History.h"
#include "core/Search.h"

namespace vellumor {

class EncodedHistory {
public:
    // The encoded entries of one history, in order: immutable, safe to hand to any thread.
    struct Snapshot {
        std::vector<std::shared_ptr<const std::string>> items;
        std::int64_t version = 1;

        // The same bytes as Store::encode of that history.
        std::string document() const;
    };

    // Encodes the entries not seen before, or changed since, and reuses the others.
    Snapshot snapshot(const History& history);
    // The same in steps: carries on from where `snapshot` stopped until the deadline
    // passes; true once it holds every entry. The history must not change in between.
    bool continueSnapshot(Snapshot& snapshot, const History& history,
                          std::chrono::steady_clock::time_point deadline);
    // Forgets every encoded entry.
    void clear() { cache_.clear(); }
    std::size_t cachedCount() const { return cache_.size(); }

private:
    // What may change on an entry that keeps its identifier. The text and the files of an
    // entry are fixed by its content hash; their sizes are compared as well.
    struct Fingerprint {
        ClipKind kind;
        std::string contentHash;
        Date createdAt, copiedAt;
        bool isPinned;
        std::optional<std::string> sourceBundleID, sourceAppName;
        std::optional<ImageInfo> image;
        std::vector<std::string> richTypes;
        std::size_t textSize, fileCount;
        // Recognised once and only ever dropped after, so its presence and size tell a change.
        std::optional<std::size_t> recognizedTextSize;

        static Fingerprint of(const ClipItem& item);
        bool matches(const ClipItem& item) const;
    };
    struct Cached {
        Fingerprint fingerprint;
        std::shared_ptr<const std::string> json;
        std::uint64_t generation = 0;
    };

    std::unordered_map<UUID, Cached, SearchIndex::IDHash> cache_;
    std::uint64_t generation_ = 0;
};

}  // namespace vellumor
