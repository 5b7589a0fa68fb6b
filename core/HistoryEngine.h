// Where a clipboard change becomes a history entry: the live history list together with
// the blob files of its entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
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
    // against the blob folder; saves nothing. Blob files the loaded history does not list
    // are deleted only when it is the document last saved; after a recovery, or with no
    // document, they are moved aside (keptBlobFolder), and while the document could not
    // be read or set aside they are left where they are.
    // A caller that loads on another thread while it may already write settings removes
    // the temporary files itself first: removing them here could take a write in flight.
    enum class Leftovers { remove, alreadyRemoved };
    explicit HistoryEngine(Store store, Leftovers leftovers = Leftovers::remove);

    const Store& store() const { return store_; }
    const History& history() const { return history_; }
    // How the document on disk was found at the last load.
    Store::LoadResult::Outcome loadOutcome() const { return loadOutcome_; }
    // Where an unreadable history document was set aside while loading.
    const std::optional<std::filesystem::path>& recoveredCorruptFile() const { return recoveredCorruptFile_; }
    // Where blob files that the loaded history does not list were moved.
    const std::optional<std::filesystem::path>& keptBlobFolder() const { return keptBlobFolder_; }
    // Whether a save may replace the document on disk: not while it could not be read or
    // set aside, as it may hold what the user has. loadError() says why not.
    bool mayReplaceDocument() const { return Store::LoadResult::mayReplace(loadOutcome_); }
    const std::error_code& loadError() const { return loadError_; }
    // Reads (or sets aside) again the document that could not be read or set aside. Once
    // read, its entries join the history, but for those deleted or cleared meanwhile;
    // true when a save may now replace it.
    bool settleDocument();
    // The calendar of retention cutoffs; the user's calendar at construction.
    const Calendar& calendar() const { return calendar_; }
    void setCalendar(Calendar calendar) { calendar_ = std::move(calendar); }

    CaptureResult record(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now);
    // What recording the snapshot can use of it: none when it would be refused outright
    // (by the capture rules, or a text or picture over its size limit), else the snapshot
    // without the parts its kind does not use or that are over their limits. Recording it
    // changes the history as recording the whole snapshot would.
    static std::optional<ClipboardSnapshot> recordablePart(ClipboardSnapshot snapshot, const AppSettings& settings);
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
    // A mark of the removals so far, taken when a copied picture goes to be prepared in the
    // background.
    std::uint64_t removalMark() const { return removals_; }
    // Whether the history was cleared, or an entry with the picture's content deleted,
    // since the mark: then the picture is not to be added, and its files are removed.
    bool discardIfRemovedSince(const StoredImage& image, std::uint64_t mark);
    // Removes expired entries with their blobs; gives how many.
    std::size_t prune(const AppSettings& settings, Date now);
    void markUsed(const UUID& id, Date now);
    // Gives a text or link entry new wording: its place, pin, source and dates stay; its
    // hash and kind follow the text; rich forms of the old text are dropped. An entry that
    // already has the new text is merged into it, as an insert merges (pinned if either
    // was, the earlier creation). The next save leaves the old wording nowhere.
    enum class EditResult { edited, unchanged, notFound, notText, tooLarge, documentUnsettled };
    EditResult editText(const UUID& id, std::string text);
    void deleteItem(const UUID& id);
    void clear(bool keepingPinned);
    // Throws HistoryError(notFound) for an identifier that is not in the history.
    void setPinned(bool pinned, const UUID& id);
    // Keeps the text read in a picture, capped, on its entry if that entry is still there
    // with the same content; an empty text keeps nothing. True when the entry changed.
    bool setRecognizedText(const UUID& id, std::string_view contentHash, std::string text);
    // Drops the recognised text of every entry, and the backup that may still hold them;
    // gives the identifiers of the entries that had one.
    std::vector<UUID> forgetRecognizedTexts();

    // Locations only: the files may be gone.
    std::optional<std::filesystem::path> imageURL(const ClipItem& item) const;
    std::optional<std::filesystem::path> previewURL(const ClipItem& item) const;
    std::optional<std::vector<std::uint8_t>> richData(const ClipItem& item, std::string_view type) const;

    // What the next save is to remove besides replacing the document: after a delete, a
    // prune or Clear History the backup, after Clear History the set-aside copies too.
    // Taking it hands it over to that save; a save that failed gives it back.
    Store::Purge takePurge() { return std::exchange(purge_, {}); }
    void restorePurge(const Store::Purge& purge) { purge_ |= purge; }

    // Throws the store's error, or the load error while the document may not be replaced.
    void save();

private:
    void repair();
    void keepUnlistedBlobs(const std::vector<std::string>& listing);
    void mergeDocument(History document);
    void removed(const std::vector<ClipItem>& items);
    CaptureResult recordText(const ClipboardSnapshot& snapshot, ClipKind kind, const AppSettings& settings, Date now);
    CaptureResult recordFiles(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now);
    CaptureResult recordImage(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now);
    void insertNew(ClipItem item, const AppSettings& settings, Date now);
    void removeBlobs(const std::vector<ClipItem>& items);

    Store store_;
    History history_;
    Store::LoadResult::Outcome loadOutcome_ = Store::LoadResult::Outcome::read;
    std::error_code loadError_;
    std::optional<std::filesystem::path> recoveredCorruptFile_;
    std::optional<std::filesystem::path> keptBlobFolder_;
    Calendar calendar_;
    Store::Purge purge_;
    // Counts deletes and clears; the count at the last clear, and at the last delete of a
    // picture with each content hash.
    std::uint64_t removals_ = 0;
    std::uint64_t lastClear_ = 0;
    std::unordered_map<std::string, std::uint64_t> deletedPictures_;
    // While the document may not be replaced: what was removed meanwhile, to be removed
    // from it too once it is read.
    std::set<UUID> deletedSinceLoad_;
    std::optional<bool> clearedSinceLoad_;  // whether pinned entries were kept
};

}  // namespace vellumor
