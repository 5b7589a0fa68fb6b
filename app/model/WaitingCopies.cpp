/*
 * Queues copies beside a running byte total: add() filters, weighs and trims, and take() empties
 * both together.
 */
#include "app/model/WaitingCopies.h"

#include <iterator>

#include "core/HistoryEngine.h"

namespace vellumor {
namespace {

// Has to give the same figure when a copy is dropped as when it was added, or bytes_ would drift.
std::size_t bytesOf(const ClipboardSnapshot& snapshot) {
    std::size_t bytes = sizeof snapshot;
    const auto add = [&bytes](const auto& data) {
        if (data) bytes += data->size();
    };
    add(snapshot.string);
    add(snapshot.rtf);
    add(snapshot.html);
    add(snapshot.imageData);
    add(snapshot.sourceBundleID);
    add(snapshot.sourceAppName);
    for (const auto& type : snapshot.types) bytes += sizeof type + type.size();
    for (const auto& url : snapshot.fileURLs) bytes += sizeof url + url.size();
    return bytes;
}

}  // namespace

void WaitingCopies::add(ClipboardSnapshot snapshot, Date at, const AppSettings& settings) {
    auto part = HistoryEngine::recordablePart(std::move(snapshot), settings);
    if (!part) return;
    bytes_ += bytesOf(*part);
    copies_.push_back({std::move(*part), at});
    // Example: a 70 MiB copy arriving after a 10 MiB one pushes that out, then stays although it
    // exceeds maxBytes alone.
    while (copies_.size() > 1 && (copies_.size() > maxCopies || bytes_ > maxBytes)) {
        bytes_ -= bytesOf(copies_.front().snapshot);
        copies_.pop_front();
    }
}

std::vector<WaitingCopies::Copy> WaitingCopies::take() {
    std::vector<Copy> taken(std::make_move_iterator(copies_.begin()), std::make_move_iterator(copies_.end()));
    copies_.clear();
    bytes_ = 0;
    return taken;
}

}  // namespace vellumor
