#include "app/model/EncodedHistory.h"

#include "core/HugePages.h"
#include "core/Json.h"

namespace vellumor {
namespace {

std::optional<std::size_t> recognizedTextSize(const ClipItem& item) {
    if (!item.recognizedText) return std::nullopt;
    return item.recognizedText->size();
}

std::shared_ptr<const std::string> encodeItem(const ClipItem& item) {
    return std::make_shared<const std::string>(JsonEncoder(false).encode(item));
}

}  // namespace

EncodedHistory::Fingerprint EncodedHistory::Fingerprint::of(const ClipItem& item) {
    return {item.kind,           item.contentHash,   item.createdAt, item.copiedAt,
            item.isPinned,       item.sourceBundleID, item.sourceAppName, item.image,
            item.richTypes,      item.text.size(),   item.filePaths.size(), vellumor::recognizedTextSize(item)};
}

bool EncodedHistory::Fingerprint::matches(const ClipItem& item) const {
    return kind == item.kind && copiedAt == item.copiedAt && createdAt == item.createdAt &&
           isPinned == item.isPinned && textSize == item.text.size() && fileCount == item.filePaths.size() &&
           contentHash == item.contentHash && sourceBundleID == item.sourceBundleID &&
           sourceAppName == item.sourceAppName && image == item.image && richTypes == item.richTypes &&
           recognizedTextSize == vellumor::recognizedTextSize(item);
}

EncodedHistory::Snapshot EncodedHistory::snapshot(const History& history) {
    Snapshot snapshot;
    continueSnapshot(snapshot, history, std::chrono::steady_clock::time_point::max());
    return snapshot;
}

bool EncodedHistory::continueSnapshot(Snapshot& snapshot, const History& history,
                                      std::chrono::steady_clock::time_point deadline) {
    if (snapshot.items.empty()) {
        ++generation_;
        snapshot.version = history.version;
        snapshot.items.reserve(history.items.size());
        // Growing the table later would rehash every piece in one go, in one slice.
        cache_.reserve(history.items.size() + history.items.size() / 16 + 64);
    }
    constexpr std::size_t stepsBetweenClockReadings = 64;
    std::size_t steps = 0;
    for (std::size_t i = snapshot.items.size(); i < history.items.size(); ++i) {
        if (++steps % stepsBetweenClockReadings == 0 && std::chrono::steady_clock::now() > deadline) return false;
        const ClipItem& item = history.items[i];
        auto [it, inserted] = cache_.try_emplace(item.id);
        Cached& cached = it->second;
        if (inserted || !cached.fingerprint.matches(item)) {
            cached.fingerprint = Fingerprint::of(item);
            cached.json = encodeItem(item);
        }
        cached.generation = generation_;
        snapshot.items.push_back(cached.json);
    }
    // Entries that left the history are dropped once they are a noticeable share, so
    // that a save after a single deletion does not walk the whole cache.
    if (cache_.size() > history.items.size() + history.items.size() / 16 + 64)
        std::erase_if(cache_, [this](const auto& entry) { return entry.second.generation != generation_; });
    return true;
}

std::string EncodedHistory::Snapshot::document() const {
    std::size_t size = 32;
    for (const auto& item : items) size += item->size() + 1;
    std::string out;
    out.reserve(size);
    adviseHugePages(out.data(), out.capacity());
    out += R"({"items":[)";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        out += *items[i];
    }
    out += R"(],"version":)";
    out += std::to_string(version);
    out += '}';
    return out;
}

}  // namespace vellumor
