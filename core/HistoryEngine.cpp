/*
 * Turns clipboard snapshots into entries of an ordered history and keeps the history, its blob
 * files and the saved document in step. Recording goes from policy to kind to a content hash: a
 * hash already present moves its entry to the front, a new one becomes an entry and triggers a
 * prune. Pictures can take a split route, where preparing, storing and adding are separate steps
 * and a counter of removals shows what happened in between. Deletions and clears are remembered
 * while the document on disk cannot be replaced, so that a later merge respects them. Saving
 * settles that document first.
 */
#include "core/HistoryEngine.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <utility>

namespace vellumor {

namespace {

// Separators go only between parts: "/a" and "/b" give "/a", a line feed and "/b", with none at
// the end. An empty list gives an empty string.
std::string joinedWithLineFeeds(const std::vector<std::string>& parts) {
    std::string joined;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += parts[i];
    }
    return joined;
}

std::vector<std::string> blobFileNames(const std::vector<ClipItem>& items) {
    std::vector<std::string> names;
    for (const auto& item : items) {
        for (auto& name : item.blobFileNames()) names.push_back(std::move(name));
    }
    return names;
}

}  // namespace

// The load outcome has to be stored before repair runs, because repair decides from it whether
// unlisted blobs are deleted, moved aside or left alone.
HistoryEngine::HistoryEngine(Store store, Leftovers leftovers)
    : store_(std::move(store)), calendar_(Calendar::current()) {
    // Before the backup is written: what a save killed half-way left is of no use now.
    if (leftovers == Leftovers::remove) store_.removeLeftoverTemporaryFiles();
    auto loaded = store_.loadHistory();
    history_ = std::move(loaded.history);
    loadOutcome_ = loaded.outcome;
    loadError_ = loaded.error;
    recoveredCorruptFile_ = std::move(loaded.movedCorruptFileTo);
    repair();
}

// Brings the loaded history and the blob folder into agreement in both directions: entries whose
// picture file is gone are dropped, then files that no entry names are dealt with.
void HistoryEngine::repair() {
    const auto listing = store_.blobFileNames();
    // A folder that exists but cannot be listed says nothing about which pictures are gone;
    // dropping entries then would lose them for good, so the history is left as it is.
    if (!listing) return;
    const std::unordered_set<std::string> onDisk(listing->begin(), listing->end());

    // Only the main picture decides. An entry whose preview or rich side data is missing stays in
    // the list.
    std::erase_if(history_.items, [&](const ClipItem& item) {
        return item.image && !onDisk.contains(item.image->fileName);
    });
    // Comes after the erase, so files that only a dropped entry named, such as its preview, now
    // count as unlisted too.
    keepUnlistedBlobs(*listing);
}

namespace {

std::unordered_set<std::string> referencedBlobs(const History& history) {
    std::unordered_set<std::string> referenced;
    for (const auto& item : history.items) {
        for (auto& name : item.blobFileNames()) referenced.insert(std::move(name));
    }
    return referenced;
}

}  // namespace

// Blobs of ours that the history does not list belong to no entry only when the history
// is the document last saved. After a recovery, or without a document, they may be the
// pictures of a set-aside document; while the document is unread, they may be its own.
void HistoryEngine::keepUnlistedBlobs(const std::vector<std::string>& listing) {
    using Outcome = Store::LoadResult::Outcome;
    const auto referenced = referencedBlobs(history_);
    std::vector<std::string> unlisted;
    for (const auto& name : listing) {
        // Files whose names are not of the store's own form are never collected, so whatever else
        // lies in the folder stays untouched.
        if (Store::isOwnBlobName(name) && !referenced.contains(name)) unlisted.push_back(name);
    }
    switch (loadOutcome_) {
        case Outcome::read:
            store_.removeBlobs(unlisted);
            break;
        case Outcome::missing:
        case Outcome::setAside:
            // Without a folder in return, the one remembered from an earlier call is kept.
            if (auto folder = store_.moveBlobsAside(unlisted)) keptBlobFolder_ = std::move(folder);
            break;
        case Outcome::notSetAside:
        case Outcome::unreadable:
            break;
    }
}

// Makes sure the saved document may be overwritten, and returns false when it still may not. A
// document that could not be read at start is loaded again here: if it now reads, its entries are
// merged in, and if it is gone or set aside, the history in memory stands. Either way the current
// entries survive.
bool HistoryEngine::settleDocument() {
    using Outcome = Store::LoadResult::Outcome;
    if (mayReplaceDocument()) return true;
    auto loaded = store_.loadHistory();
    loadOutcome_ = loaded.outcome;
    loadError_ = loaded.error;
    // The error of this newest attempt has been stored by now; save throws with it.
    if (!mayReplaceDocument()) return false;
    if (loaded.outcome == Outcome::read) {
        mergeDocument(std::move(loaded.history));
    } else {
        // Set aside or gone meanwhile: the history as it is replaces it.
        recoveredCorruptFile_ = std::move(loaded.movedCorruptFileTo);
        if (const auto listing = store_.blobFileNames()) keepUnlistedBlobs(*listing);
    }
    // The remembered removals matter only to the merge. Once the document is settled they have
    // done their work, and later ones take effect through the history itself.
    deletedSinceLoad_.clear();
    clearedSinceLoad_.reset();
    return true;
}

// The entries of the document the history does not have join it, but for those the user
// deleted or cleared meanwhile; an entry in both is taken as it is now.
void HistoryEngine::mergeDocument(History document) {
    // Ids are gathered before the items are moved out of the history on the next lines.
    std::set<UUID> current;
    for (const auto& item : history_.items) current.insert(item.id);
    // Current entries come first in the combined list. The History constructor sorts stably and
    // keeps the first entry of each content hash, so with equal copiedAt the current entry wins
    // over the document's.
    std::vector<ClipItem> items = std::move(history_.items);
    std::vector<ClipItem> dropped;
    for (ClipItem& entry : document.items) {
        if (current.contains(entry.id)) continue;
        // Three states: no value means nothing was cleared, true means a clear that spared pinned
        // entries, false means a clear that took everything. With true, a pinned entry of the
        // document joins and an unpinned one is dropped; with false both are dropped.
        const bool cleared = clearedSinceLoad_ && !(*clearedSinceLoad_ && entry.isPinned);
        if (cleared || deletedSinceLoad_.contains(entry.id)) dropped.push_back(std::move(entry));
        else items.push_back(std::move(entry));
    }
    // The constructor sets the version to 1, so the current one is carried across by hand.
    const std::int64_t version = history_.version;
    history_ = History(std::move(items));
    history_.version = version;
    // Worked out from the merged list, so that a blob still named by a remaining entry is not
    // removed along with a dropped one.
    const auto referenced = referencedBlobs(history_);
    std::vector<std::string> unreferenced;
    for (auto& name : blobFileNames(dropped)) {
        if (!referenced.contains(name)) unreferenced.push_back(std::move(name));
    }
    store_.removeBlobs(unreferenced);
}

// The policy is asked first, from the types and the source alone, before any content is looked at.
// The kind then picks one route, and each route ends in ignored, moved or added.
CaptureResult HistoryEngine::record(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now) {
    const auto decision = CapturePolicy::decide(snapshot.types, snapshot.sourceBundleID, settings);
    if (decision.ignoreReason) return CaptureResult::ignored(*decision.ignoreReason);

    const auto kind = Classifier::kind(snapshot);
    if (!kind) return CaptureResult::ignored(IgnoreReason::unsupported);
    switch (*kind) {
        case ClipKind::text:
        case ClipKind::link:
            return recordText(snapshot, *kind, settings, now);
        case ClipKind::file:
            return recordFiles(snapshot, settings, now);
        case ClipKind::image:
            return recordImage(snapshot, settings, now);
    }
    return CaptureResult::ignored(IgnoreReason::unsupported);
}

// Cuts a snapshot down to what record would use for its kind, or gives none when it would not be
// recorded. Types and source are carried over whole, so the policy sees the same input when record
// asks it again. Policy and kind must be read before the members are moved out.
std::optional<ClipboardSnapshot> HistoryEngine::recordablePart(ClipboardSnapshot snapshot,
                                                               const AppSettings& settings) {
    if (!CapturePolicy::decide(snapshot.types, snapshot.sourceBundleID, settings).isRecord()) return std::nullopt;
    const auto kind = Classifier::kind(snapshot);
    if (!kind) return std::nullopt;
    // Absent data is not over, and data of exactly the limit still passes.
    const auto over = [](const auto& data, std::int64_t limit) {
        return data && static_cast<std::int64_t>(data->size()) > limit;
    };
    ClipboardSnapshot part;
    part.types = std::move(snapshot.types);
    part.sourceBundleID = std::move(snapshot.sourceBundleID);
    part.sourceAppName = std::move(snapshot.sourceAppName);
    switch (*kind) {
        case ClipKind::text:
        case ClipKind::link:
            if (over(snapshot.string, Limits::maxTextBytes)) return std::nullopt;
            part.string = std::move(snapshot.string);
            // Rich data that is too large costs only itself; the plain text is still recorded.
            // Text over its own limit, checked above, rejects the whole snapshot.
            for (auto* side : {&snapshot.rtf, &snapshot.html})
                if (over(*side, Limits::maxRichBytes)) side->reset();
            part.rtf = std::move(snapshot.rtf);
            part.html = std::move(snapshot.html);
            break;
        case ClipKind::file:
            // The URLs recording takes, as recordFiles reads them.
            for (auto& url : snapshot.fileURLs) {
                // The cap counts accepted URLs, not those looked at: one that is no file URL uses
                // up no place.
                if (static_cast<std::int64_t>(part.fileURLs.size()) == Limits::maxFilesPerItem) break;
                if (FileURL::isFileURL(url) && FileURL::filePath(url)) part.fileURLs.push_back(std::move(url));
            }
            if (part.fileURLs.empty()) return std::nullopt;
            break;
        case ClipKind::image:
            if (over(snapshot.imageData, Limits::maxImageBytes)) return std::nullopt;
            part.imageData = std::move(snapshot.imageData);
            break;
    }
    return part;
}

// Looks for the text by hash first and writes side data only for a new entry. The blobs are
// written before the entry is inserted, so the entry lists only types whose data was stored.
CaptureResult HistoryEngine::recordText(const ClipboardSnapshot& snapshot, ClipKind kind, const AppSettings& settings,
                                        Date now) {
    if (!snapshot.string) return CaptureResult::ignored(IgnoreReason::unsupported);
    const std::string& text = *snapshot.string;
    if (static_cast<std::int64_t>(text.size()) > Limits::maxTextBytes) {
        return CaptureResult::ignored(IgnoreReason::tooLarge);
    }
    std::string hash = ContentHash::text(text);
    // The entry already there keeps its text, kind and side data.
    if (const auto id = touch(hash, snapshot, now)) return CaptureResult::moved(*id);

    // Made before the side data is written, since the blob names are built from the id.
    const UUID id = UUID::random();
    std::vector<std::string> richTypes;
    // The pairs hold references into the snapshot, so the data is not copied; the snapshot
    // outlives this function's use of them.
    const std::pair<std::string_view, const std::optional<std::vector<std::uint8_t>>&> sideData[] = {
        {RichType::rtf, snapshot.rtf},
        {RichType::html, snapshot.html},
    };
    for (const auto& [type, data] : sideData) {
        // Absent, empty and oversized data is passed over without an error, and its type is left
        // off the entry.
        if (!data || data->empty() || static_cast<std::int64_t>(data->size()) > Limits::maxRichBytes) continue;
        try {
            store_.writeBlob(*data, *RichType::fileName(id, type));
            richTypes.emplace_back(type);
        } catch (const std::exception&) {
            // The entry is recorded without side data it could not keep.
        }
    }
    insertNew(ClipItem::make(id, kind, text, {}, std::nullopt, std::move(richTypes), snapshot.sourceBundleID,
                          snapshot.sourceAppName, now, std::nullopt, false, std::move(hash)),
           settings, now);
    return CaptureResult::added(id);
}

// Files are recorded by path only; their contents are not read here. The paths in order give the
// hash, and joined by line feeds they become the entry's text.
CaptureResult HistoryEngine::recordFiles(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now) {
    std::vector<std::string> paths;
    for (const auto& url : snapshot.fileURLs) {
        if (static_cast<std::int64_t>(paths.size()) == Limits::maxFilesPerItem) break;
        if (!FileURL::isFileURL(url)) continue;
        if (auto path = FileURL::filePath(url)) paths.push_back(std::move(*path));
    }
    if (paths.empty()) return CaptureResult::ignored(IgnoreReason::unsupported);

    std::string hash = ContentHash::files(paths);
    if (const auto id = touch(hash, snapshot, now)) return CaptureResult::moved(*id);

    const UUID id = UUID::random();
    // Needs its own statement: the call below moves the paths away, and the order in which its
    // arguments are evaluated is not fixed.
    std::string text = joinedWithLineFeeds(paths);
    insertNew(ClipItem::make(id, ClipKind::file, std::move(text), std::move(paths), std::nullopt, {},
                          snapshot.sourceBundleID, snapshot.sourceAppName, now, std::nullopt, false, std::move(hash)),
           settings, now);
    return CaptureResult::added(id);
}

CaptureResult HistoryEngine::recordImage(const ClipboardSnapshot& snapshot, const AppSettings& settings, Date now) {
    if (!snapshot.imageData) return CaptureResult::ignored(IgnoreReason::unsupported);
    // A picture copied again costs one hash: it is found before anything is decoded.
    if (const auto id = touch(ContentHash::image(*snapshot.imageData), snapshot, now)) {
        return CaptureResult::moved(*id);
    }
    // Holds either a prepared picture or the reason it was refused, which is passed on as the
    // result.
    const auto prepared = PreparedImage::prepare(*snapshot.imageData);
    if (const auto* reason = std::get_if<IgnoreReason>(&prepared)) return CaptureResult::ignored(*reason);
    return add(std::get<PreparedImage>(prepared), snapshot, settings, now);
}

// More than a lookup: a hit moves the entry to the front and refreshes its time and source. No
// value means the content is new, which is what insertNew relies on.
std::optional<UUID> HistoryEngine::touch(std::string_view hash, const ClipboardSnapshot& snapshot, Date now) {
    const auto refreshed = history_.touch(hash, now, snapshot.sourceBundleID, snapshot.sourceAppName);
    if (!refreshed) return std::nullopt;
    return refreshed->id;
}

// Takes a prepared picture through storing to an entry. Checking the hash first spares writing
// files for a picture that is already there.
CaptureResult HistoryEngine::add(const PreparedImage& image, const ClipboardSnapshot& snapshot,
                                 const AppSettings& settings, Date now) {
    // The picture was prepared in the background; the same one may have arrived meanwhile.
    if (const auto id = touch(image.contentHash, snapshot, now)) return CaptureResult::moved(*id);
    const auto stored = storeImage(store_, image);
    if (!stored) return CaptureResult::ignored(IgnoreReason::unsupported);
    return add(*stored, snapshot, settings, now);
}

std::vector<std::string> StoredImage::fileNames() const {
    std::vector<std::string> names{info.fileName};
    if (info.thumbnailFileName) names.push_back(*info.thumbnailFileName);
    return names;
}

// Works on its arguments alone and leaves the history unchanged. The files it writes belong to no
// entry until add takes the StoredImage; if the picture turns out to be unwanted, add or
// discardIfRemovedSince removes them.
std::optional<StoredImage> HistoryEngine::storeImage(const Store& store, const PreparedImage& image) {
    const UUID id = UUID::random();
    const std::string fileName = id.string() + ".png";
    std::optional<std::string> thumbnailName;
    if (image.thumbnail) thumbnailName = id.string() + "-preview.png";
    try {
        store.writeBlob(image.png, fileName);
        if (thumbnailName) store.writeBlob(*image.thumbnail, *thumbnailName);
    } catch (const std::exception&) {
        // No partial picture stays behind.
        std::vector<std::string> written{fileName};
        // Both names are listed whichever write failed, as the handler cannot tell which one
        // threw.
        if (thumbnailName) written.push_back(*thumbnailName);
        store.removeBlobs(written);
        return std::nullopt;
    }
    return StoredImage{id,
                       {image.size.width, image.size.height, static_cast<std::int64_t>(image.png.size()), fileName,
                        thumbnailName},
                       image.contentHash};
}

// Tells whether this content was deleted, or the history cleared, after the removal counter stood
// at mark, and removes the stored files if so. With mark 3, deleting the same picture as removal 4
// discards it; a deletion numbered 3 or lower does not.
bool HistoryEngine::discardIfRemovedSince(const StoredImage& image, std::uint64_t mark) {
    const auto deleted = deletedPictures_.find(image.contentHash);
    const bool removed = lastClear_ > mark || (deleted != deletedPictures_.end() && deleted->second > mark);
    if (removed) store_.removeBlobs(image.fileNames());
    return removed;
}

// Last step for a picture whose files are already written. If the content has turned up meanwhile,
// the entry there keeps its own files and the new ones go. Otherwise the entry takes the id the
// files were named after.
CaptureResult HistoryEngine::add(const StoredImage& image, const ClipboardSnapshot& snapshot,
                                 const AppSettings& settings, Date now) {
    if (const auto id = touch(image.contentHash, snapshot, now)) {
        store_.removeBlobs(image.fileNames());
        return CaptureResult::moved(*id);
    }
    insertNew(ClipItem::make(image.id, ClipKind::image, "", {}, image.info, {}, snapshot.sourceBundleID,
                          snapshot.sourceAppName, now, std::nullopt, false, image.contentHash),
           settings, now);
    return CaptureResult::added(image.id);
}

// Every caller has just looked for the content in vain (touch) and made a fresh id.
void HistoryEngine::insertNew(ClipItem item, const AppSettings& settings, Date now) {
    history_.insertNew(std::move(item));
    // Runs after the insertion, so the retention rules are applied to a list that includes the new
    // entry.
    prune(settings, now);
}

std::size_t HistoryEngine::prune(const AppSettings& settings, Date now) {
    const auto removed = history_.prune(now, settings.retention, calendar_);
    // The previous backup may still list the removed entries, so the next save is told to purge
    // it. When nothing was removed, no purge is asked for.
    if (!removed.empty()) purge_.backup = true;
    removeBlobs(removed);
    return removed.size();
}

void HistoryEngine::markUsed(const UUID& id, Date now) { history_.markUsed(id, now); }

// Rewrites a text or link entry in place. The refusals come first, so any result but edited leaves
// the history as it was. The position and copiedAt do not change, which keeps the list in order
// without sorting.
HistoryEngine::EditResult HistoryEngine::editText(const UUID& id, std::string text) {
    auto& items = history_.items;
    const auto edited = std::find_if(items.begin(), items.end(), [&](const ClipItem& item) { return item.id == id; });
    if (edited == items.end()) return EditResult::notFound;
    if (edited->kind != ClipKind::text && edited->kind != ClipKind::link) return EditResult::notText;
    if (static_cast<std::int64_t>(text.size()) > Limits::maxTextBytes) return EditResult::tooLarge;
    // A document that could not be read is merged in later by entry; an edit made before
    // then could come back in its old wording.
    if (!mayReplaceDocument()) return EditResult::documentUnsettled;
    if (text == edited->text) return EditResult::unchanged;

    const std::string hash = ContentHash::text(text);
    ClipItem item = *edited;
    std::vector<std::string> dropped;
    // Collected while the entry still lists its rich types; that data shows the old wording and is
    // dropped with it.
    for (const std::string& name : item.blobFileNames()) dropped.push_back(name);
    item.richTypes = {};
    // Decided anew from the new text, so an edit can turn a text into a link or back.
    item.kind = LinkDetector::isLink(text) ? ClipKind::link : ClipKind::text;
    item.text = std::move(text);
    item.contentHash = PackedHash(hash);
    *edited = item;
    // The new wording may equal another entry's. Since each content may appear only once, that
    // other entry is merged into the edited one: pinned if either was, with the earlier createdAt.
    const auto same = std::find_if(items.begin(), items.end(), [&](const ClipItem& other) {
        return other.id != id && other.contentHash == hash;
    });
    if (same != items.end()) {
        for (std::string& name : same->blobFileNames()) dropped.push_back(std::move(name));
        const bool pinned = same->isPinned;
        const Date created = same->createdAt;
        items.erase(same);
        // Looked up again by id, because erasing invalidates iterators from the erased position on
        // and shifts the edited entry when it stood behind.
        ClipItem& kept = *std::find_if(items.begin(), items.end(), [&](const ClipItem& i) { return i.id == id; });
        kept.isPinned = kept.isPinned || pinned;
        kept.createdAt = std::min(kept.createdAt, created);
        ++removals_;
    }
    purge_.backup = true;  // the backup still holds the old wording
    store_.removeBlobs(dropped);
    return EditResult::edited;
}

// Deletes one entry and leaves the traces other steps need; an unknown id changes nothing, not
// even the counter.
void HistoryEngine::deleteItem(const UUID& id) {
    const auto removed = history_.deleteItem(id);
    if (!removed) return;
    ++removals_;
    // Remembered by content hash, because a copy of the same picture still being prepared has a
    // different id or none yet.
    if (removed->kind == ClipKind::image) deletedPictures_[removed->contentHash.string()] = removals_;
    // Without this note, the merge in settleDocument would bring the entry back from the document.
    if (!mayReplaceDocument()) deletedSinceLoad_.insert(id);
    purge_.backup = true;
    store_.removeBlobs(removed->blobFileNames());
}

void HistoryEngine::clear(bool keepingPinned) {
    // Takes the next number of the shared counter, so it exceeds every mark read before the clear
    // and discardIfRemovedSince drops pictures prepared across it.
    lastClear_ = ++removals_;
    deletedPictures_.clear();  // the clear is later than any of them
    // A clear that took pinned entries is not softened by a later one that spares them: false
    // followed by true stays false. Before the first clear, value_or(true) lets keepingPinned
    // decide alone.
    if (!mayReplaceDocument()) clearedSinceLoad_ = clearedSinceLoad_.value_or(true) && keepingPinned;
    purge_ |= Store::Purge{true, true};
    removeBlobs(history_.clear(keepingPinned));
}

void HistoryEngine::setPinned(bool pinned, const UUID& id) { history_.setPinned(pinned, id); }

// Accepts recognised text only if the id still belongs to a picture with the same content hash, so
// a late result cannot land on another entry. Returns true only when the stored text changed;
// empty text is refused.
bool HistoryEngine::setRecognizedText(const UUID& id, std::string_view contentHash, std::string text) {
    if (text.empty()) return false;
    const auto entry = std::find_if(history_.items.begin(), history_.items.end(),
                                    [&](const ClipItem& item) { return item.id == id; });
    if (entry == history_.items.end() || entry->kind != ClipKind::image || entry->contentHash != contentHash)
        return false;
    // Capped before the comparison, since a text over the cap would otherwise differ from its
    // stored form each time.
    std::string capped = cappedRecognizedText(std::move(text));
    if (entry->recognizedText == capped) return false;
    entry->recognizedText = std::move(capped);
    return true;
}

// Gives the ids of the entries that had a text. The backup is marked for purging only if there
// were any, as it may still hold them.
std::vector<UUID> HistoryEngine::forgetRecognizedTexts() {
    std::vector<UUID> changed;
    for (ClipItem& item : history_.items)
        if (item.recognizedText) {
            item.recognizedText.reset();
            changed.push_back(item.id);
        }
    if (!changed.empty()) purge_.backup = true;
    return changed;
}

std::optional<std::filesystem::path> HistoryEngine::imageURL(const ClipItem& item) const {
    if (!item.image) return std::nullopt;
    return store_.blobURL(item.image->fileName);
}

std::optional<std::filesystem::path> HistoryEngine::previewURL(const ClipItem& item) const {
    if (!item.image) return std::nullopt;
    // Without a preview of its own, the full picture serves as one.
    return store_.blobURL(item.image->thumbnailFileName.value_or(item.image->fileName));
}

std::optional<std::vector<std::uint8_t>> HistoryEngine::richData(const ClipItem& item, std::string_view type) const {
    // Only types the entry lists are read. Data that was skipped or failed to write when recording
    // is therefore reported as absent without touching the store.
    if (std::find(item.richTypes.begin(), item.richTypes.end(), type) == item.richTypes.end()) return std::nullopt;
    const auto name = RichType::fileName(item.id, type);
    if (!name) return std::nullopt;
    return store_.readBlob(*name);
}

// Throws with the latest load error when the document on disk may not be replaced yet, and writes
// nothing then. Otherwise any merge has been done before the history is written.
void HistoryEngine::save() {
    if (!settleDocument()) throw std::system_error(loadError_, "saving " + store_.historyURL().string());
    const Store::Purge purge = takePurge();
    try {
        store_.saveHistory(history_, purge);
    } catch (...) {
        // The purge was taken before the write; putting it back after a failure lets the next save
        // carry it out.
        restorePurge(purge);
        throw;
    }
}

void HistoryEngine::removeBlobs(const std::vector<ClipItem>& items) { store_.removeBlobs(blobFileNames(items)); }

}  // namespace vellumor
