// The copies made while the history loads, held until it is there to record them in.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "core/Classifier.h"
#include "core/Models.h"

namespace vellumor {

class WaitingCopies {
public:
    // A clipboard that keeps changing during a long load must not grow memory without
    // end: past either bound the oldest copies are dropped. What the clipboard holds now
    // is the newest copy, which is always kept.
    static constexpr std::size_t maxCopies = 50;
    static constexpr std::size_t maxBytes = std::size_t{64} << 20;

    struct Copy {
        ClipboardSnapshot snapshot;
        Date at;
    };

    // Keeps only what recording can use of the copy (nothing of one it would refuse),
    // judged by the settings of the moment it was made.
    void add(ClipboardSnapshot snapshot, Date at, const AppSettings& settings);
    // The copies held, oldest first; none are held afterwards.
    std::vector<Copy> take();

    std::size_t count() const { return copies_.size(); }
    std::size_t bytes() const { return bytes_; }

private:
    std::deque<Copy> copies_;
    std::size_t bytes_ = 0;
};

}  // namespace vellumor
