#include "app/model/AppModel.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QThreadPool>
#include <algorithm>
#include <exception>
#include <utility>
#include <variant>

#include "app/model/FreedMemory.h"
#include "app/model/Identity.h"
#include "app/model/SaveQueue.h"
#include "app/platform/LoginItem.h"
#include "app/platform/PasteboardTypes.h"
#include "core/Privacy.h"

namespace vellumor {
namespace {

const std::string saveQueueLabel = std::string(Identity::applicationID) + ".save";

// Runs `work` on the main thread, from any thread.
template <typename Work> void onMainThread(Work work) {
    // Queued even when the caller is already on the main thread, so the work runs in a later turn
    // of the event loop. It is bound to the application object and not to the model, which may be
    // gone by then: work that needs the model has to hold a QPointer and test it.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

// The order matters: leftovers are removed before anything can write, the settings are read before
// the history that is pruned by them, and text recognition is set up before a history is adopted,
// because adopting it looks for pictures to read.
AppModel::AppModel(Store store, Strings strings, Clock clock, bool isScreenshot, Services services,
                   HistoryLoading loading, QObject* parent)
    : QObject(parent),
      store_(std::move(store)),
      strings_(strings),
      clock_(std::move(clock)),
      isScreenshot_(isScreenshot),
      services_(std::move(services)),
      saveQueue_(std::make_unique<SaveQueue>(saveQueueLabel)) {
    mapLargeBlocksApart();
    pendingSave_.setSingleShot(true);
    pendingSave_.setInterval(saveDelay);
    connect(&pendingSave_, &QTimer::timeout, this, &AppModel::beginSave);
    saveSliceTimer_.setSingleShot(true);
    // A zero interval fires once the event loop has dealt with the events already waiting, so
    // input and painting get their turn between two slices of a save.
    saveSliceTimer_.setInterval(0);
    connect(&saveSliceTimer_, &QTimer::timeout, this,
            [this] { continueSave(std::chrono::steady_clock::now() + saveSlice_); });
    documentRetry_.setSingleShot(true);
    documentRetry_.setInterval(documentRetryDelay);
    connect(&documentRetry_, &QTimer::timeout, this, &AppModel::beginSave);

    now_ = clock_();
    // Here, before the settings can be written, and not beside a load on the worker, where
    // it could remove the temporary file of a settings save in flight.
    store_.removeLeftoverTemporaryFiles();
    // Passed to the load as the starting values, with the list of excluded applications that
    // belongs to this platform.
    AppSettings defaults;
    defaults.excludedApps = PasswordManagers::defaults(strings_.platform);
    settings_ = store_.loadSettings(defaults);
    startTextRecognition();
    if (loading == HistoryLoading::atOnce || isScreenshot_) {
        // The index is left empty here; reloadItems fills it from the entries while the history is
        // adopted.
        adoptHistory({std::make_unique<HistoryEngine>(store_, HistoryEngine::Leftovers::alreadyRemoved), {}});
    } else {
        // The worker starts once the event loop runs, after the tray icon, the shortcut and
        // the clipboard watch are in place: on two cores it would otherwise hold them up.
        QTimer::singleShot(0, this, &AppModel::startLoadingHistory);
    }

    if (isScreenshot_) {
        // Screenshots show the permission as granted and return before the timers, so nothing
        // expires or changes while they are taken.
        accessibilityTrusted_ = true;
        return;
    }
    accessibilityTrusted_ = services_.accessibilityTrusted && services_.accessibilityTrusted();

    // A coarse timer may be off by about five percent, here up to 45 seconds in 900, which lets
    // the system group wakeups.
    pruneTimer_.setTimerType(Qt::CoarseTimer);
    pruneTimer_.setInterval(retentionInterval);
    connect(&pruneTimer_, &QTimer::timeout, this, &AppModel::pruneExpired);
    pruneTimer_.start();

    accessibilityRecheck_.setSingleShot(true);
    accessibilityRecheck_.setInterval(accessibilityRecheckDelay);
    connect(&accessibilityRecheck_, &QTimer::timeout, this, &AppModel::refreshAccessibility);
    // Under a plain QCoreApplication the cast gives null and no activation is followed; the
    // permission is then asked for only when a caller or the recheck timer does.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) refreshAccessibility();
        });
}

const History& AppModel::history() const {
    // A reference is returned, so the empty history has to outlive the call.
    static const History none;
    return engine_ ? engine_->history() : none;
}

void AppModel::startLoadingHistory() {
    // A second start would read the same files twice: nothing happens once the engine is there or
    // a load is running.
    if (engine_ || loading_.valid()) return;
    QPointer<AppModel> weak(this);
    // The worker gets its own copy of the store and never reads the model's members. The future is
    // kept because one made by std::async blocks in its destructor, which would turn the
    // background load into a wait right here.
    loading_ = std::async(std::launch::async, [store = store_, weak] {
        LoadedHistory loaded{std::make_unique<HistoryEngine>(store, HistoryEngine::Leftovers::alreadyRemoved), {}};
        // Folding every entry for the search takes longer than reading them: it is done
        // here too, so the main thread only takes the result.
        loaded.index = SearchIndex(loaded.engine->history().items);
        // Posted just before the result is returned, so the main thread may find the future not
        // ready yet; get() then waits for the short remainder.
        onMainThread([weak] {
            if (weak) weak->waitForHistory();
        });
        return loaded;
    });
}

void AppModel::waitForHistory() {
    // The notice posted by the worker may arrive after a caller has already waited for the
    // history; it then ends here.
    if (engine_) return;
    startLoadingHistory();  // asked before the event loop got to it
    // get() blocks until the worker is done, passes on an exception thrown there, and leaves the
    // future invalid. From then on it is engine_ that keeps a second load from starting.
    adoptHistory(loading_.get());
}

// The loaded history, the retention rule, and the copies made meanwhile are taken in
// together, and the views hear of it once.
void AppModel::adoptHistory(LoadedHistory loaded) {
    engine_ = std::move(loaded.engine);
    mayHaveUnreadPictures_ = true;
    index_ = std::move(loaded.index);
    if (auto banner = loadBanner()) setBanner(std::move(banner));
    bool changed = engine_->prune(settings_, clock_()) > 0 || engine_->recoveredCorruptFile();
    for (WaitingCopies::Copy& copy : waitingCopies_.take())
        changed = recordAt(std::move(copy.snapshot), copy.at) || changed;
    if (changed) scheduleSave();
    reloadItems();
    // The load's document and parse buffers are gone; what they took stays with the
    // allocator otherwise.
    returnFreedMemory();
}

AppModel::~AppModel() {
    // Its callback holds a plain pointer to the model, so it goes while the members are still
    // whole. The members follow in reverse order of declaration; a background load still running
    // is waited for when its future is destroyed.
    textRecognition_.reset();
    // Writes already handed over still reach the disk; nothing new is started.
    saveQueue_.reset();
}

// --- Search and selection -------------------------------------------------------

std::vector<ClipItem> AppModel::results() const {
    std::vector<ClipItem> copies;
    copies.reserve(resultPositions_.size());
    for (std::size_t position : resultPositions_) copies.push_back(items()[position]);
    return copies;
}

const ClipItem* AppModel::selectedItem() const {
    // Points into the history's own list, so it holds only until the next change of the history.
    return selectedIndex_ ? &result(*selectedIndex_) : nullptr;
}

void AppModel::setQuery(std::string query) {
    if (query == query_) return;
    // The new query is announced before the results are, and the highlight goes back to the first
    // result, since the old one may mean nothing in the new ranking.
    query_ = std::move(query);
    Q_EMIT queryChanged();
    refreshResults(true);
}

void AppModel::setFilter(ClipFilter filter) {
    if (filter == filter_) return;
    filter_ = filter;
    Q_EMIT filterChanged();
    refreshResults(true);
}

void AppModel::reloadItems() {
    // Raised once for each rebuild of the list. A save in progress compares it with
    // additionsOnTop_ to see what happened since its snapshot began.
    ++historyGeneration_;
    // Ranking reads the index together with the list, so both have to describe the same entries
    // before the results are computed.
    index_.update(items());
    // Results and highlight follow the new list before any view hears of it: a view
    // reading the highlighted entry must never reach through positions of the old list.
    const bool selectionMoved = recomputeResults(false);
    Q_EMIT itemsChanged();
    announceResults(selectionMoved);
    followTextRecognition();
}

void AppModel::refreshResults(bool resetSelection) { announceResults(recomputeResults(resetSelection)); }

// The highlight follows the identifier, not the row: with row 3 highlighted and a new entry listed
// above it, the same entry is found at row 4. The identifier is unchanged but the index is not, so
// this counts as a move. If the entry is no longer listed, the first result takes over, and with
// no results both members are empty.
bool AppModel::recomputeResults(bool resetSelection) {
    resultPositions_ = index_.rankedPositions(query_, filter_, items());
    std::optional<std::size_t> kept;
    if (!resetSelection && selectedID_) {
        for (std::size_t row = 0; row < resultPositions_.size(); ++row)
            if (result(row).id == *selectedID_) {
                kept = row;
                break;
            }
    }
    const std::optional<UUID> previousID = selectedID_;
    const std::optional<std::size_t> previousIndex = selectedIndex_;
    if (kept) {
        selectedIndex_ = kept;
    } else if (resultPositions_.empty()) {
        selectedID_.reset();
        selectedIndex_.reset();
    } else {
        selectedID_ = result(0).id;
        selectedIndex_ = 0;
    }
    return selectedID_ != previousID || selectedIndex_ != previousIndex;
}

void AppModel::announceResults(bool selectionMoved) {
    Q_EMIT resultsChanged();
    if (selectionMoved) Q_EMIT selectionChanged();
}

// The identifier and its row are set or cleared together. An identifier that is not among the
// results clears the highlight.
void AppModel::setSelectedID(std::optional<UUID> id) {
    std::optional<std::size_t> index;
    if (id)
        for (std::size_t row = 0; row < resultPositions_.size(); ++row)
            if (result(row).id == *id) {
                index = row;
                break;
            }
    if (!index) id.reset();
    if (id == selectedID_ && index == selectedIndex_) return;
    selectedID_ = id;
    selectedIndex_ = index;
    Q_EMIT selectionChanged();
}

// Stops at both ends instead of wrapping. With five results and row 3 highlighted, a delta of 4
// aims at row 7 and ends at row 4.
void AppModel::moveSelection(int delta) {
    if (resultPositions_.empty()) return;
    // Signed, so that going up from row 0 gives a negative number and not a huge one. Without a
    // highlight the start is -1, and a step of 1 lands on row 0.
    const long long current = selectedIndex_ ? static_cast<long long>(*selectedIndex_) : -1;
    const long long last = static_cast<long long>(resultPositions_.size()) - 1;
    const long long target = std::min(std::max(0LL, current + delta), last);
    selectedID_ = result(static_cast<std::size_t>(target)).id;
    if (selectedIndex_ != static_cast<std::size_t>(target)) {
        selectedIndex_ = static_cast<std::size_t>(target);
        Q_EMIT selectionChanged();
    }
}

void AppModel::selectFirst() {
    if (resultPositions_.empty()) return setSelectedID(std::nullopt);
    setSelectedID(result(0).id);
}

void AppModel::selectLast() {
    if (resultPositions_.empty()) return setSelectedID(std::nullopt);
    setSelectedID(result(resultPositions_.size() - 1).id);
}

void AppModel::select(const UUID& id) {
    // Checked here because setSelectedID would clear the highlight for an identifier that is not
    // listed.
    for (std::size_t row = 0; row < resultPositions_.size(); ++row)
        if (result(row).id == id) return setSelectedID(id);
}

void AppModel::cycleFilter(bool forward) {
    const auto count = allClipFilters.size();
    const auto at = std::find(allClipFilters.begin(), allClipFilters.end(), filter_) - allClipFilters.begin();
    // Going back adds count - 1 instead of subtracting 1, which would wrap below zero in unsigned
    // arithmetic. If there were four filters, going back from position 0 gives (0 + 3) % 4 = 3,
    // the last one.
    const auto next = forward ? (at + 1) % count : (at + count - 1) % count;
    setFilter(allClipFilters[next]);
}

const ClipItem* AppModel::item(int quickIndex) const {
    // Digits count from 1 and rows from 0; a digit beyond the results gives null.
    if (quickIndex < 1 || static_cast<std::size_t>(quickIndex) > resultPositions_.size()) return nullptr;
    return &result(static_cast<std::size_t>(quickIndex - 1));
}

// Brings the time and the permission up to date and resets the search before the panel is shown.
void AppModel::preparePanel() {
    now_ = clock_();
    Q_EMIT nowChanged();
    if (!isScreenshot_) {
        accessibilityTrusted_ = services_.accessibilityTrusted && services_.accessibilityTrusted();
        Q_EMIT accessibilityTrustedChanged();
    }
    setQuery({});
    setFilter(ClipFilter::all);
    // The two setters return early when the query and the filter are already at their defaults, so
    // this call is what brings the highlight back to the top in that case.
    refreshResults(true);
}

// --- Recording and saving -------------------------------------------------------

void AppModel::historyChanged() {
    // Reloading comes first, so that the generation is already raised when a save begins.
    reloadItems();
    scheduleSave();
}

void AppModel::record(ClipboardSnapshot snapshot) {
    const Date at = clock_();
    if (!engine_) return waitingCopies_.add(std::move(snapshot), at, settings_);
    std::optional<UUID> recorded;
    if (!recordAt(std::move(snapshot), at, &recorded)) return;
    historyChanged();
    if (recorded) Q_EMIT copyRecorded(*recorded);
}

bool AppModel::recordAt(ClipboardSnapshot snapshot, Date at, std::optional<UUID>* recorded) {
    if (Classifier::kind(snapshot) == ClipKind::image && snapshot.imageData) {
        recordImage(std::move(snapshot), at);
        return false;
    }
    const std::size_t countBefore = items().size();
    const CaptureResult result = engine_->record(snapshot, settings_, at);
    if (result.kind() == CaptureResult::Case::added && items().size() == countBefore + 1 &&
        items().front().id == result.itemID())
        ++additionsOnTop_;
    if (recorded && result.changedHistory()) *recorded = result.itemID();
    return result.changedHistory();
}

// A picture is hashed and prepared on worker threads, so even a large one never holds up
// the main thread; the history itself is only touched here, on the main thread.
void AppModel::recordImage(ClipboardSnapshot snapshot, Date at) {
    if (!CapturePolicy::decide(snapshot.types, snapshot.sourceBundleID, settings_).isRecord()) return;
    auto shared = std::make_shared<const ClipboardSnapshot>(std::move(snapshot));
    QPointer<AppModel> weak(this);
    ++imagesInPreparation_;
    const std::uint64_t mark = engine_->removalMark();
    QThreadPool::globalInstance()->start([weak, shared, at, mark] {
        std::string hash = ContentHash::image(*shared->imageData);
        onMainThread([weak, shared, at, mark, hash = std::move(hash)] {
            if (!weak) return;
            AppModel& model = *weak;
            if (const std::optional<UUID> moved = model.engine_->touch(hash, *shared, at)) {
                --model.imagesInPreparation_;
                model.historyChanged();
                Q_EMIT model.copyRecorded(*moved);
                return;
            }
            ++model.imagePreparations_;
            QThreadPool::globalInstance()->start([weak, shared, at, mark, store = model.store_] {
                auto prepared = PreparedImage::prepare(*shared->imageData);
                std::optional<StoredImage> image;
                // Writing a large picture takes long too, so its files are written here.
                if (auto* ready = std::get_if<PreparedImage>(&prepared)) image = HistoryEngine::storeImage(store, *ready);
                onMainThread([weak, shared, at, mark, store, image = std::move(image)] {
                    if (weak) return weak->finishImage(image, *shared, at, mark);
                    // Nobody will list the picture: its files go.
                    if (image) store.removeBlobs(image->fileNames());
                });
            });
        });
    });
}

void AppModel::finishImage(const std::optional<StoredImage>& image, const ClipboardSnapshot& snapshot, Date at,
                           std::uint64_t removalMark) {
    --imagesInPreparation_;
    if (!image) return;
    // Copied before a Clear History, or before its entry was deleted: it stays gone.
    if (engine_->discardIfRemovedSince(*image, removalMark)) return;
    mayHaveUnreadPictures_ = true;
    const CaptureResult result = engine_->add(*image, snapshot, settings_, at);
    if (!result.changedHistory()) return;
    historyChanged();
    if (result.itemID()) Q_EMIT copyRecorded(*result.itemID());
}

// With changes every 300 ms, the timer of 400 ms restarts up to the change at 1800 ms. The change
// at 2100 ms is past the limit of 2000 ms and leaves it alone, so the save begins at 2200 ms.
void AppModel::scheduleSave() {
    if (isScreenshot_) return;
    // Each change puts the save off by the delay, so a burst is written once; but a
    // clipboard that never rests still gets written every so often.
    const auto now = std::chrono::steady_clock::now();
    // The start of a burst is noted only while the timer is idle; noting it at each change would
    // keep the limit from ever being reached.
    if (!pendingSave_.isActive()) pendingSaveSince_ = now;
    else if (now - pendingSaveSince_ >= longestSaveWait) return;
    pendingSave_.start();
}

std::string AppModel::saveError(const std::string& description) const {
    return strings_.format(S::errSave, {description});
}

// A document on disk that could not be read or set aside may hold what the user has, so
// no save replaces it: each save asks again, and a refused one is tried again later.
bool AppModel::documentSettled() {
    if (engine_->mayReplaceDocument()) return true;
    // Kept to tell whether the banner on show is the one about loading. A banner about something
    // else is not overwritten when the document settles.
    const std::optional<std::string> before = loadBanner();
    // A refusal shows the current reason and arms the retry timer, which leads back through
    // beginSave.
    if (!engine_->settleDocument()) {
        setBanner(loadBanner());
        documentRetry_.start();
        return false;
    }
    if (banner_ == before) setBanner(loadBanner());
    mayHaveUnreadPictures_ = true;
    // Only a reload and no scheduled save: the callers are about to take a snapshot themselves.
    reloadItems();  // the document's entries joined the history
    return true;
}

std::optional<std::string> AppModel::loadBanner() const {
    using Outcome = Store::LoadResult::Outcome;
    std::string message;
    const auto add = [&](std::string part) { message += (message.empty() ? "" : " ") + part; };
    const std::string error = engine_->loadError().message();
    if (engine_->loadOutcome() == Outcome::unreadable) add(strings_.format(S::historyUnreadable, {error}));
    if (engine_->loadOutcome() == Outcome::notSetAside) add(strings_.format(S::historyNotSetAside, {error}));
    if (const auto& setAside = engine_->recoveredCorruptFile())
        add(strings_.format(S::recoveredCorrupt, {setAside->filename().string()}));
    if (const auto& kept = engine_->keptBlobFolder()) add(strings_.format(S::blobsKept, {kept->filename().string()}));
    // No message gives no value, which callers use to tell that there is nothing to show.
    if (message.empty()) return std::nullopt;
    return message;
}

void AppModel::beginSave() {
    // Before the history is there, a save would write an empty one over it.
    if (isScreenshot_ || !engine_) return;
    // Comes before the job is made, since settling may reload the list and raise the generation
    // the job records.
    if (!documentSettled()) return;
    saveJob_ = newSaveJob();
    continueSave(std::chrono::steady_clock::now() + saveSlice_);
}

// Runs one slice: brings the job up to date with the history, encodes until the deadline, hands
// over what is ready, and either arms the next slice or submits the finished write.
void AppModel::continueSave(std::chrono::steady_clock::time_point deadline) {
    if (!saveJob_) return;
    const std::uint64_t changes = historyGeneration_ - saveJob_->generation;
    const std::uint64_t additions = additionsOnTop_ - saveJob_->additionsOnTop;
    // Both counters are compared with their values when the job last matched the history. Three
    // reloads with three additions mean new entries on top only; three reloads with two additions
    // mean that something else changed too.
    if (changes != 0 && changes == additions) {
        // Only new copies on top: what was written stays, so a burst of copies never
        // starts the save again.
        EncodedHistory::addedOnTop(saveJob_->snapshot, additions);
        saveJob_->generation = historyGeneration_;
        saveJob_->additionsOnTop = additionsOnTop_;
    } else if (changes != 0) {
        // Other changes that keep coming would start it again for ever: once it has
        // waited long enough, the rest is taken in one go.
        if (std::chrono::steady_clock::now() - saveJob_->begun >= longestSaveWait)
            deadline = std::chrono::steady_clock::time_point::max();
        // The new job keeps the old start time, so the waiting time adds up across restarts and
        // the limit above can be reached.
        saveJob_ = newSaveJob(saveJob_->begun);
    }
    bool complete = false;
    try {
        complete = EncodedHistory::continueSnapshot(saveJob_->snapshot, engine_->history(), deadline);
    } catch (const std::exception& error) {
        saveJob_.reset();
        return setBanner(saveError(error.what()));
    }
    // Done after each slice, so finished text does not pile up in memory, and before submitSave,
    // so the last pieces are queued ahead of the call that finishes the write.
    handOverPieces(*saveJob_);
    if (!complete) return saveSliceTimer_.start();
    // Moved out and cleared before it is submitted: from here on no snapshot is in progress, and a
    // later change belongs to the next save.
    SaveJob job = std::move(*saveJob_);
    saveJob_.reset();
    submitSave(std::move(job));
}

void AppModel::handOverPieces(SaveJob& job) {
    std::vector<std::string> pieces = job.snapshot.takePieces();
    if (pieces.empty()) return;
    // The closure shares ownership of the write, so pieces already queued can still be appended
    // after the job itself was replaced or dropped.
    saveQueue_->submit([write = job.write, pieces = std::move(pieces)] {
        for (const std::string& piece : pieces) write->append(piece);
    });
}

void AppModel::saveNow() {
    // Both timers stop because the whole save is done below; one firing afterwards would only
    // repeat it.
    pendingSave_.stop();
    saveSliceTimer_.stop();
    if (isScreenshot_) return;
    waitForHistory();
    // The half-taken snapshot is dropped, because the document on disk may not be replaced yet.
    // documentSettled has armed the retry.
    if (!documentSettled()) {
        saveJob_.reset();
        return;
    }
    // A snapshot already begun is carried on; continueSave first adjusts it to the changes made
    // since.
    if (!saveJob_) saveJob_ = newSaveJob();
    // With no deadline to reach, the snapshot is completed in this one call.
    continueSave(std::chrono::steady_clock::time_point::max());
}

void AppModel::submitSave(SaveJob job) {
    ++historyWrites_;
    QPointer<AppModel> weak(this);
    // The snapshot holds every removal so far, so this write also removes their copies.
    const Store::Purge purge = engine_->takePurge();
    // The purge is captured by value because the engine has given it up: if the write fails, it is
    // handed back below and the next save carries it.
    saveQueue_->submit([write = std::move(job.write), onTop = job.snapshot.onTop(), at = job.snapshot.onTopAt(),
                        purge, weak] {
        try {
            write->finish(onTop, at, purge);
        } catch (const std::exception& error) {
            // The text of the error is copied, since the exception is gone when the main thread
            // gets to it.
            onMainThread([weak, purge, description = std::string(error.what())] {
                if (!weak) return;
                weak->engine_->restorePurge(purge);
                weak->setBanner(weak->saveError(description));
            });
        }
    });
    rememberPicturesWithoutText();
}

// Rewritten only when it changes, after the history, and like it only with pictures still
// listed: a deleted picture leaves no trace there either.
void AppModel::rememberPicturesWithoutText() {
    if (!textRecognition_) return;
    std::unordered_set<std::string> listed;
    // Builds the list anew from the current entries, so a hash whose picture has left the history
    // drops out by itself.
    for (const ClipItem& item : items())
        if (item.kind == ClipKind::image && !readWithoutText_.empty())
            if (std::string hash = item.contentHash.string(); readWithoutText_.contains(hash)) listed.insert(std::move(hash));
    std::string bytes = PicturesWithoutText::encode(listed);
    // Most saves leave this list as it was, and comparing the encoded bytes spares a write for
    // them.
    if (bytes == writtenWithoutText_) return;
    writtenWithoutText_ = bytes;
    saveQueue_->submit([store = store_, bytes = std::move(bytes)] {
        try {
            store.savePicturesWithoutText(bytes);
        } catch (const std::exception&) {
            // Ignored on purpose: without the list those pictures are only read once more.
        }
    });
}

void AppModel::waitForSaves() {
    // A snapshot in progress is completed first, as its write is not fully queued yet. A save that
    // is only scheduled is not started here.
    if (saveJob_) saveNow();
    saveQueue_->waitUntilEmpty();
}

// --- Text in pictures -----------------------------------------------------------

void AppModel::startTextRecognition() {
    if (!services_.readText || isScreenshot_) return;
    textRecognition_ = std::make_unique<TextRecognitionQueue>(
        services_.readText, this, [this](const TextRecognitionQueue::Picture& picture, std::optional<std::string> text) {
            textRecognized(picture, std::move(text));
        },
        services_.letGoOfReading);
    readWithoutText_ = PicturesWithoutText::load(store_);
    // Encoded at once as the comparison value, so an unchanged list is not written again by the
    // first save.
    writtenWithoutText_ = PicturesWithoutText::encode(readWithoutText_);
}

std::optional<UUID> AppModel::pictureBeingRead() const {
    if (!textRecognition_ || !textRecognition_->current()) return std::nullopt;
    return textRecognition_->current()->id;
}

void AppModel::followTextRecognition() {
    if (!textRecognition_) return;
    if (const auto& current = textRecognition_->current()) {
        // The hash is compared as well as the identifier, so a result is kept only for the very
        // picture that was read.
        const bool stillListed = std::any_of(items().begin(), items().end(), [&](const ClipItem& item) {
            return item.id == current->id && item.contentHash == current->contentHash;
        });
        // Deleted, cleared or pruned while being read: the reading stops, its result is dropped.
        if (!stillListed || !settings_.findsTextInPictures) textRecognition_->cancel();
    }
    // Returns at once if the current reading goes on, so it can be called after each reload.
    readNextPicture();
}

// The newest picture first: the list is in that order.
void AppModel::readNextPicture() {
    if (!textRecognition_ || textRecognition_->isBusy() || !settings_.findsTextInPictures) return;
    if (!mayHaveUnreadPictures_) return;
    for (const ClipItem& item : items()) {
        // An empty recognised text also counts as read: what is tested is whether there is a
        // value, not whether it holds words.
        if (item.kind != ClipKind::image || item.recognizedText) continue;
        std::string hash = item.contentHash.string();
        if (readWithoutText_.contains(hash) || unreadablePictures_.contains(hash)) continue;
        const auto png = engine_->imageURL(item);
        if (!png) continue;
        // Returning here leaves mayHaveUnreadPictures_ true, because pictures further down may
        // still be unread. It is cleared only after a full pass that starts no reading.
        return textRecognition_->read({item.id, std::move(hash), *png});
    }
    mayHaveUnreadPictures_ = false;
}

void AppModel::textRecognized(const TextRecognitionQueue::Picture& picture, std::optional<std::string> text) {
    if (!text) {
        unreadablePictures_.insert(picture.contentHash);
    } else if (text->empty()) {
        readWithoutText_.insert(picture.contentHash);
        // Written now rather than with the next save, which may never come before a quit.
        rememberPicturesWithoutText();
    }
    if (text && settings_.findsTextInPictures &&
        engine_->setRecognizedText(picture.id, picture.contentHash, std::move(*text))) {
        const auto entry = std::find_if(items().begin(), items().end(),
                                        [&](const ClipItem& item) { return item.id == picture.id; });
        index_.refresh({&*entry});
        return historyChanged();
    }
    readNextPicture();
}

void AppModel::pruneExpired() {
    // A history still loading is pruned when it arrives, with the settings of then.
    if (!engine_) return;
    if (engine_->prune(settings_, clock_()) > 0) historyChanged();
}

void AppModel::setAccessibilityTrusted(bool trusted) {
    if (trusted == accessibilityTrusted_) return;
    accessibilityTrusted_ = trusted;
    Q_EMIT accessibilityTrustedChanged();
}

void AppModel::refreshAccessibility() {
    if (isScreenshot_) return;
    setAccessibilityTrusted(services_.accessibilityTrusted && services_.accessibilityTrusted());
}

void AppModel::refreshAccessibilitySoon() {
    // A further call restarts the delay, so several in quick succession end in one check.
    if (!isScreenshot_) accessibilityRecheck_.start();
}

// --- Operations of the panel and the settings -----------------------------------

HistoryEngine::EditResult AppModel::editText(const UUID& id, std::string text) {
    waitForHistory();
    const HistoryEngine::EditResult result = engine_->editText(id, std::move(text));
    if (result != HistoryEngine::EditResult::edited) return result;
    // The index keeps an entry's folded text by its id: this one's is folded again.
    for (const ClipItem& item : items())
        if (item.id == id) index_.refresh({&item});
    historyChanged();
    return result;
}

void AppModel::deleteItem(const UUID& id) {
    waitForHistory();
    std::optional<std::size_t> listedAt;
    for (std::size_t row = 0; row < resultPositions_.size(); ++row)
        if (result(row).id == id) {
            listedAt = row;
            break;
        }
    engine_->deleteItem(id);
    marks_.unmark(id);
    historyChanged();
    if (listedAt && !resultPositions_.empty())
        setSelectedID(result(std::min(*listedAt, resultPositions_.size() - 1)).id);
}

void AppModel::togglePin(const UUID& id) {
    waitForHistory();
    const auto entry = engine_->history().item(id);
    // An unknown identifier ends here, without a reload or a save.
    if (!entry) return;
    engine_->setPinned(!entry->isPinned, id);
    historyChanged();
}

void AppModel::clearHistory(bool keepingPinned) {
    waitForHistory();
    engine_->clear(keepingPinned);
    marks_.clear();
    historyChanged();
    Q_EMIT historyCleared();
}

void AppModel::setBanner(std::optional<std::string> banner) {
    banner_ = std::move(banner);
    Q_EMIT bannerChanged();
}

// The change is made on a copy and compared, so setting a value it already has sends no signal and
// writes nothing. Settings are written at once on this thread, not through the save queue; if that
// fails, the new values stay in force in memory and the banner tells of it.
void AppModel::updateSettings(const std::function<void(AppSettings&)>& change) {
    AppSettings changed = settings_;
    change(changed);
    if (changed == settings_) return;
    settings_ = std::move(changed);
    Q_EMIT settingsChanged();
    if (isScreenshot_) return;
    try {
        store_.save(settings_);
    } catch (const std::exception& error) {
        setBanner(saveError(error.what()));
    }
}

void AppModel::setPaused(bool paused) {
    updateSettings([paused](AppSettings& s) { s.isPaused = paused; });
}

void AppModel::setPanelPosition(PanelPosition position) {
    updateSettings([position](AppSettings& s) { s.panelPosition = position; });
}

void AppModel::setHotkey(const Hotkey& hotkey) {
    updateSettings([hotkey](AppSettings& s) { s.hotkey = hotkey; });
}

void AppModel::setPasteNextHotkey(const Hotkey& hotkey) {
    updateSettings([hotkey](AppSettings& s) { s.pasteNextHotkey = hotkey; });
}

void AppModel::setMergeSeparator(MergeSeparator separator) {
    updateSettings([separator](AppSettings& s) { s.mergeSeparator = separator; });
}

void AppModel::setRetention(Retention retention) {
    updateSettings([retention](AppSettings& s) { s.retention = retention; });
    // Applied at once, so a shorter retention does not wait up to 15 minutes for the timer.
    pruneExpired();
}

void AppModel::markWelcomeSeen() {
    updateSettings([](AppSettings& s) { s.hasSeenWelcome = true; });
}

void AppModel::setRecordsMouseSelections(bool enabled) {
    updateSettings([enabled](AppSettings& s) { s.recordsMouseSelections = enabled; });
}

void AppModel::setFindsTextInPictures(bool enabled) {
    updateSettings([enabled](AppSettings& s) { s.findsTextInPictures = enabled; });
    if (enabled) {
        // Earlier looks through the list may have cleared the flag, and without it readNextPicture
        // would return at once.
        mayHaveUnreadPictures_ = true;
        return readNextPicture();
    }
    // Cancelled before the texts are forgotten, so the reading under way does not add a new one
    // afterwards.
    if (textRecognition_) textRecognition_->cancel();
    const std::vector<UUID> forgottenIDs = engine().forgetRecognizedTexts();
    if (forgottenIDs.empty()) return;
    const std::unordered_set<UUID> forgotten(forgottenIDs.begin(), forgottenIDs.end());
    std::vector<const ClipItem*> changed;
    // The pointers lead into the history's list, so they are collected after the engine has
    // changed it and used before the reload.
    for (const ClipItem& item : items())
        if (forgotten.contains(item.id)) changed.push_back(&item);
    index_.refresh(changed);
    historyChanged();
}

void AppModel::copyRecognizedText(const UUID& id) {
    waitForHistory();
    const auto entry = engine_->history().item(id);
    if (!entry || !entry->recognizedText || entry->recognizedText->empty()) return;
    const std::string& text = *entry->recognizedText;
    namespace Types = platform::PasteboardTypes;
    // The own-item marker keeps the monitor from recording this write a second time.
    if (services_.writeClipboard)
        services_.writeClipboard({{Types::string, platform::Bytes(text.begin(), text.end())}, {Types::ownItem, {}}});
    // Built by hand because the marker hides the clipboard write from the monitor. The entry names
    // this application as its source, and goes through the usual settings like any other copy.
    ClipboardSnapshot snapshot;
    snapshot.types = {Types::string};
    snapshot.string = text;
    snapshot.sourceBundleID = Identity::applicationID;
    snapshot.sourceAppName = Identity::applicationName;
    if (engine_->record(snapshot, settings_, clock_()).changedHistory()) historyChanged();
}

std::optional<std::string> AppModel::addExcludedApp(const ExcludedApp& app) {
    // Worked on as a copy, so an addition that is refused leaves the settings untouched.
    std::vector<ExcludedApp> list = settings_.excludedApps;
    try {
        ExcludedApps::add(app, list);
    } catch (const ExcludedApps::EditError& error) {
        if (error.code() == ExcludedApps::EditError::alreadyExcluded)
            return strings_.format(S::appAlreadyExcluded, {app.name});
        return std::string(strings_[S::notAnApp]);
    }
    updateSettings([&list](AppSettings& s) { s.excludedApps = std::move(list); });
    return std::nullopt;
}

void AppModel::removeExcludedApp(const ExcludedApp& app) {
    updateSettings([&app](AppSettings& s) { ExcludedApps::remove(app.bundleID, s.excludedApps); });
}

void AppModel::restoreDefaultExcludedApps() {
    updateSettings([this](AppSettings& s) { ExcludedApps::restoreDefaults(s.excludedApps, strings_.platform); });
}

std::optional<std::string> AppModel::setLaunchAtLogin(bool enabled) {
    std::optional<std::string> failure;
    try {
        // Thrown so that a missing service takes the same way to a message as a failed change
        // does.
        if (!services_.loginItem) throw std::runtime_error("no login items on this desktop");
        if (enabled) services_.loginItem->registerItem();
        else services_.loginItem->unregisterItem();
    } catch (const std::exception& error) {
        failure = strings_.format(S::launchAtLoginFailed, {std::string(error.what())});
    }
    // Sent after a failure too: a switch in the window has to read the real state again and go
    // back.
    Q_EMIT changed();
    return failure;
}

bool AppModel::launchAtLogin() const {
    // Asked of the system at each call and not remembered, since the login item can be changed
    // outside the application.
    return services_.loginItem && services_.loginItem->status() == platform::LoginItem::Status::enabled;
}

}  // namespace vellumor
