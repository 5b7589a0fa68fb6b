#include "app/model/EncodedHistory.h"

#include "core/Store.h"

namespace vellumor {

EncodedHistory::Snapshot EncodedHistory::snapshot(const History& history) {
    Snapshot snapshot;
    continueSnapshot(snapshot, history, std::chrono::steady_clock::time_point::max());
    return snapshot;
}

bool EncodedHistory::continueSnapshot(Snapshot& snapshot, const History& history,
                                      std::chrono::steady_clock::time_point deadline) {
    std::vector<ClipItem>& copies = snapshot.history.items;
    if (copies.empty()) {
        snapshot.history.version = history.version;
        copies.reserve(history.items.size());
    }
    constexpr std::size_t stepsBetweenClockReadings = 256;
    std::size_t steps = 0;
    for (std::size_t i = copies.size(); i < history.items.size(); ++i) {
        if (++steps % stepsBetweenClockReadings == 0 && std::chrono::steady_clock::now() > deadline) return false;
        copies.push_back(history.items[i]);
    }
    return true;
}

std::string EncodedHistory::Snapshot::document() const { return Store::encode(history); }

}  // namespace vellumor
