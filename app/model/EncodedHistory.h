// The history document for a save. The main thread copies the entries a slice at a time;
// the writer encodes the copies, so no encoded form of the history is kept between saves
// and the history is held in memory once.
#pragma once

#include <chrono>

#include "core/History.h"

namespace vellumor {

class EncodedHistory {
public:
    // A copy of one history, immutable once complete: safe to hand to any thread.
    struct Snapshot {
        History history;

        // The same bytes as Store::encode of that history.
        std::string document() const;
    };

    // A complete snapshot at once.
    static Snapshot snapshot(const History& history);
    // The same in steps: carries on from where the last call stopped until the deadline
    // passes; true once it holds every entry. The history must not change in between.
    static bool continueSnapshot(Snapshot& snapshot, const History& history,
                                 std::chrono::steady_clock::time_point deadline);
};

}  // namespace vellumor
