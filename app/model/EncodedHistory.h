// The history document for a save, written on the main thread a slice at a time into one
// buffer that the writer thread then puts on disk. Nothing encoded is kept between saves:
// the history is held in memory once, and the document's one large buffer goes back to
// the system as a whole once written.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "core/History.h"
#include "core/Json.h"

namespace vellumor {

class EncodedHistory {
public:
    // The document of one history, being written or complete; once complete, immutable
    // and safe to hand to any thread.
    class Snapshot {
    public:
        // The same bytes as Store::encode of that history; empty until complete.
        const std::string& document() const { return document_; }

    private:
        friend class EncodedHistory;
        std::optional<JsonWriter> writer_;
        std::size_t headerBytes_ = 0;  // the writer's bytes before the first entry
        std::size_t written_ = 0;      // entries written so far
        std::size_t newer_ = 0;        // entries added on top since the first was written
        std::string document_;
        bool complete_ = false;
    };

    // A complete snapshot at once.
    static Snapshot snapshot(const History& history);
    // The same in steps: carries on from where the last call stopped until the deadline
    // passes; true once the document is complete. The history must not change in between.
    static bool continueSnapshot(Snapshot& snapshot, const History& history,
                                 std::chrono::steady_clock::time_point deadline);
    // The one change a snapshot in steps carries on through: `count` new entries put on
    // top of the history, with nothing else moved, changed or removed. What was written
    // stays, and they are written before it when the document is completed.
    static void addedOnTop(Snapshot& snapshot, std::size_t count);
};

}  // namespace vellumor
