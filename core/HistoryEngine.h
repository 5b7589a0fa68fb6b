// Where a clipboard change becomes a history entry: the live history list together with
// the blob files of its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Classifier.h"
#include "core/History.h"
#include "core/ImageProcessing.h"
#include "core/Models.h"
#include "core/Privacy.h"
#include "core/Store.h"

namespace vellumor {

// The answer to a recording request. Every case but ignored means the history changed.
class CaptureResult {
public:
    enum class Case { ignored, moved, added };

    static CaptureResult ignored(IgnoreReason reason) { return {Case::ignored, reason, {}}; }
    // The content was in the history already; that entry was refreshed and moved to the front.
    static CaptureResult moved(const UUID& id) { return {Case::moved, std::nullopt, id}; }
    static CaptureResult added(const UUID& id) { return {Case::added, std::nullopt, id}; }

    Case kind() const { return kind_; }
    std::optional<IgnoreReason> ignoreReason() const { return reason_; }
    std::optional<UUID> itemID() const { return id_; }
    bool changedHistory() const { return kind_ != Case::ignored; }

    friend bool operator==(const CaptureResult&, const CaptureResult&) = default;

private:
    CaptureResult(Case kind, std::optional<IgnoreReason> reason, std::optional<UUID> id)
        : kind_(kind), reason_(reason), id_(id) {}

    Case kind_;
    std::optional<IgnoreReason> reason_;
    std::optional<UUID> id_;
};

// A prepared picture whose files are already in the blob folder, named after a fresh
// identifier, waiting to become an entry.
struct StoredImage {
    UUID id;
    ImageInfo info;
    std::string contentHash;

    std::vector<std::string> fileNames() const;
    friend bool operator==(const StoredImage&, const StoredImage&) = default;
};

// Owns the live history and the store it came from, and is the only code that changes
// the list together with the blob folder. Not for concurrent use: everything runs on the
// main thread except PreparedImage::prepare, whose result comes back through add().
class HistoryEngine {
public:
    // Removes the temporary files of saves cut short, loads the history and repairs it
    // against the blob folder; saves nothing.
    explicit HistoryEngine(Store store);

    const Store& store() const { return store_; }
    const History& history() const { return history_; }
    // Where an unreadable history document was set aside while loading.
    const std::optional<std::filesystem::path>& recoveredCorruptFile() const { return recoveredCorruptFile_; }
    // The calendar of retention cutoffs; the user's calendar at construction.
    const Calendar& calendar() const { return calendar_; }
    void setCalendar(Calendar calendar) { calendar_ = std::move(calendar); }

    CaptureResult record(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now);
    // Refreshes the entry with this content hash; no blob work, no pruning.
    std::optional<UUID> touch(std::string_view hash, const ClipboardSnapshot& snapshot, Date now);
    // Adds a picture prepared in the background, unless it arrived again meanwhile.
    CaptureResult add(const PreparedImage& image, const ClipboardSnapshot& snapshot, const AppSettings& settings,
                      Date now);
    // Writes a prepared picture's files; may run on any thread, so that large pictures are
    // written off the main thread. None, with nothing left behind, when they cannot be.
    static std::optional<StoredImage> storeImage(const Store& store, const PreparedImage& image);
    // Adds a picture whose files storeImage wrote, unless it arrived again meanwhile: then
    // its files are removed and the entry already there is refreshed.
    CaptureResult add(const StoredImage& image, const ClipboardSnapshot& snapshot, const AppSettings& settings,
                      Date now);
    // Removes expired entries with their blobs; gives how many.
    std::size_t prune(const AppSettings& settings, Date now);
    void markUsed(const UUID& id, Date now);
    void deleteItem(const UUID& id);
    void clear(bool keepingPinned);
    // Throws HistoryError(notFound) for an identifier that is not in the history.
    void setPinned(bool pinned, const UUID& id);

    // Locations only: the files may be gone.
    std::optional<std::filesystem::path> imageURL(const ClipItem& item) const;
    std::optional<std::filesystem::path> previewURL(const ClipItem& item) const;
    std::optional<std::vector<std::uint8_t>> richData(const ClipItem& item, std::string_view type) const;

    // Throws the store's error.
    void save() const;

private:
    void repair();
    CaptureResult recordText(const ClipboardSnapshot& snapshot, ClipKind kind, const AppSettings& settings, Date now);
    CaptureResult recordFiles(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now);
    CaptureResult recordImage(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now);
    void insert(ClipItem item, const AppSettings& settings, Date now);
    void removeBlobs(const std::vector<ClipItem>& items);

    Store store_;
    History history_;
    std::optional<std::filesystem::path> recoveredCorruptFile_;
    Calendar calendar_;
};

}  // namespace vellumor
