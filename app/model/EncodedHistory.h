// The history document for a save, written on the main thread a slice at a time and
// handed over in pieces of about a megabyte, which the writer thread puts on disk as
// they come. Nothing encoded is kept between saves, and a long history's document is
// never held whole: the history is held in memory once.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/History.h"
#include "core/Json.h"

namespace vellumor {

class EncodedHistory {
public:
    // Pieces of bytes this large are handed over as soon as they are written.
    static constexpr std::size_t pieceBytes = std::size_t{1} << 20;

    // The document of one history, being written or complete.
    class Snapshot {
    public:
        // The bytes written since the last call, in order. Joined, the pieces of a
        // snapshot are the document without the entries added on top.
        std::vector<std::string> takePieces() { return std::exchange(pieces_, {}); }
        // Once complete: the entries added on top, which go in at byte onTopAt() of the
        // pieces joined. The result is the same bytes as Store::encode of that history.
        const std::string& onTop() const { return onTop_; }
        std::size_t onTopAt() const { return headerBytes_; }

    private:
        friend class EncodedHistory;
        std::optional<JsonWriter> writer_;
        std::size_t headerBytes_ = 0;  // the writer's bytes before the first entry
        std::size_t written_ = 0;      // entries written so far
        std::size_t newer_ = 0;        // entries added on top since the first was written
        std::vector<std::string> pieces_;
        std::string onTop_;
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
    // stays, and they are written to go before it when the document is completed.
    static void addedOnTop(Snapshot& snapshot, std::size_t count);
};

}  // namespace vellumor
