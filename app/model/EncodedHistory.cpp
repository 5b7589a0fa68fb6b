#include "app/model/EncodedHistory.h"

namespace vellumor {

EncodedHistory::Snapshot EncodedHistory::snapshot(const History& history) {
    Snapshot snapshot;
    continueSnapshot(snapshot, history, std::chrono::steady_clock::time_point::max());
    return snapshot;
}

// Written as encodeJSON of a History writes it, entry by entry.
bool EncodedHistory::continueSnapshot(Snapshot& snapshot, const History& history,
                                      std::chrono::steady_clock::time_point deadline) {
    if (snapshot.complete_) return true;
    if (!snapshot.writer_) {
        std::size_t expected = 64;
        for (const ClipItem& item : history.items) expected += expectedJSONBytes(item);
        JsonWriter& writer = snapshot.writer_.emplace(false);
        writer.reserve(expected);
        writer.beginObject();
        writer.key("items");
        writer.beginArray();
    }
    JsonWriter& writer = *snapshot.writer_;
    constexpr std::size_t stepsBetweenClockReadings = 64;
    std::size_t steps = 0;
    for (std::size_t& i = snapshot.written_; i < history.items.size(); ++i) {
        if (++steps % stepsBetweenClockReadings == 0 && std::chrono::steady_clock::now() > deadline) return false;
        encodeJSON(writer, history.items[i]);
    }
    writer.endArray();
    writer.key("version");
    writer.number(history.version);
    writer.endObject();
    snapshot.document_ = writer.take();
    snapshot.writer_.reset();
    snapshot.complete_ = true;
    return true;
}

}  // namespace vellumor
