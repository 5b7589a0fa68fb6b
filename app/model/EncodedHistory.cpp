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
        JsonWriter& writer = snapshot.writer_.emplace(false);
        writer.reserve(pieceBytes + pieceBytes / 8);
        writer.beginObject();
        writer.key("items");
        writer.beginArray();
        snapshot.headerBytes_ = writer.size();
    }
    JsonWriter& writer = *snapshot.writer_;
    constexpr std::size_t stepsBetweenClockReadings = 64;
    std::size_t steps = 0;
    for (std::size_t& i = snapshot.written_; snapshot.newer_ + i < history.items.size(); ++i) {
        if (++steps % stepsBetweenClockReadings == 0 && std::chrono::steady_clock::now() > deadline) return false;
        encodeJSON(writer, history.items[snapshot.newer_ + i]);
        if (writer.size() >= pieceBytes) snapshot.pieces_.push_back(writer.takePiece());
    }
    writer.endArray();
    writer.key("version");
    writer.number(history.version);
    writer.endObject();
    snapshot.pieces_.push_back(writer.take());
    snapshot.writer_.reset();
    if (snapshot.newer_ > 0) {
        // The entries added on top go in right after the header, ahead of the first
        // written, which is still there (added on top only once something was written).
        JsonWriter newer(false);
        newer.beginArray();
        for (std::size_t i = 0; i < snapshot.newer_; ++i) encodeJSON(newer, history.items[i]);
        newer.endArray();
        std::string entries = newer.take();
        entries.back() = ',';  // "[a,b]" becomes "a,b," before the first written
        snapshot.onTop_ = entries.substr(1);
    }
    snapshot.complete_ = true;
    return true;
}

void EncodedHistory::addedOnTop(Snapshot& snapshot, std::size_t count) {
    // Before the first entry is written, the new ones are simply the first to write.
    if (snapshot.complete_ || snapshot.written_ == 0) return;
    snapshot.newer_ += count;
}

}  // namespace vellumor
