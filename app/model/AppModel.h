// The one observable model of the application: the history as the views list it, the
// search and the highlight, the settings, and every operation that changes them.
// Confined to the main thread; image preparation and history writes leave it with
// copies and come back before anything changes.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/model/EncodedHistory.h"
#include "app/model/EntryMarks.h"
#include "app/model/TextRecognitionQueue.h"
#include "app/model/WaitingCopies.h"
#include "core/Classifier.h"
#include "core/HistoryEngine.h"
#include "core/Models.h"
#include "core/Search.h"
#include "core/Store.h"
#include "core/Strings.h"
#include "app/platform/Pasteboard.h"

namespace vellumor::platform {
class LoginItem;
}

namespace vellumor {

class SaveQueue;

class AppModel final : public QObject {
    Q_OBJECT

public:
    using Clock = std::function<Date()>;

    // What the model asks of the desktop. Every member may be left empty: the
    // accessibility answer is then false and the login item cannot be changed.
    struct Services {
        // Whether synthetic keystrokes may be sent (the paste keystroke).
        std::function<bool()> accessibilityTrusted;
        std::shared_ptr<platform::LoginItem> loginItem;
        // Replaces the clipboard's content (copying an entry's recognised text).
        std::function<void(const std::vector<platform::PasteboardItem>&)> writeClipboard;
        // Reads the text in recorded pictures, in the background; left empty, pictures
        // are not read.
        TextRecognitionQueue::ReadText readText;
        // Lets go of what reading holds, after a rest.
        TextRecognitionQueue::LetGo letGoOfReading;
    };

    static constexpr std::chrono::milliseconds saveDelay{400};
    // The longest a save is put off by changes that keep coming.
    static constexpr std::chrono::milliseconds longestSaveWait{2000};
    static constexpr std::chrono::seconds retentionInterval{900};
    static constexpr std::chrono::milliseconds accessibilityRecheckDelay{500};
    // How soon a save refused because the document on disk could not be read or set
    // aside is tried again.
    static constexpr std::chrono::seconds documentRetryDelay{60};

    static Date systemClock() { return std::chrono::system_clock::now(); }

    // Whether the constructor reads the history itself, or leaves it to a worker thread,
    // started when the event loop first runs, so that the program is ready before a long
    // history is.
    enum class HistoryLoading { atOnce, inBackground };

    // Loads the settings and the history, prunes, and (unless taking screenshots) starts
    // the retention timer and follows the accessibility permission.
    // `strings` also tells the platform, whose list of excluded applications a new user
    // starts with. Loaded in the background, the history arrives on the main thread in
    // one step (itemsChanged); until then the lists are empty, copies wait for it, and
    // nothing is saved.
    AppModel(Store store, Strings strings, Clock clock = systemClock, bool isScreenshot = false,
             Services services = {}, HistoryLoading loading = HistoryLoading::atOnce, QObject* parent = nullptr);
    ~AppModel() override;

    // --- State -------------------------------------------------------------------

    // The history list in the engine's order. The same list the engine holds, not a
    // copy: after every operation it is what the views show.
    const std::vector<ClipItem>& items() const { return history().items; }
    // Empty while the history is still loading.
    const History& history() const;
    bool isHistoryLoaded() const { return engine_ != nullptr; }
    // Blocks until a history loading in the background is there, and takes it in.
    void waitForHistory();
    const AppSettings& settings() const { return settings_; }
    Date now() const { return now_; }
    const std::optional<std::string>& banner() const { return banner_; }
    bool accessibilityTrusted() const { return accessibilityTrusted_; }
    const std::string& query() const { return query_; }
    ClipFilter filter() const { return filter_; }

    // The listed entries: `items` narrowed by the query and the filter, best first, as
    // positions in `items`.
    const std::vector<std::size_t>& resultPositions() const { return resultPositions_; }
    // The folded entries behind the panel's search, for ranking the same way elsewhere.
    const SearchIndex& searchIndex() const { return index_; }
    std::size_t resultCount() const { return resultPositions_.size(); }
    const ClipItem& result(std::size_t row) const { return items()[resultPositions_[row]]; }
    // A copy of the listed entries; for callers that need values, not a view.
    std::vector<ClipItem> results() const;

    const std::optional<UUID>& selectedID() const { return selectedID_; }
    std::optional<std::size_t> selectedIndex() const { return selectedIndex_; }
    const ClipItem* selectedItem() const;
    // The rows marked in the panel; a deleted or cleared entry is unmarked.
    EntryMarks& marks() { return marks_; }
    const EntryMarks& marks() const { return marks_; }

    const Strings& strings() const { return strings_; }
    // The engine waits for the history first; the const one is for a loaded history only.
    HistoryEngine& engine() {
        waitForHistory();
        return *engine_;
    }
    const HistoryEngine& engine() const { return *engine_; }
    const Store& store() const { return store_; }
    bool isScreenshot() const { return isScreenshot_; }
    Date clockNow() const { return clock_(); }

    // --- Search and selection ----------------------------------------------------

    void setQuery(std::string query);
    void setFilter(ClipFilter filter);
    void reloadItems();
    void refreshResults(bool resetSelection);
    void moveSelection(int delta);
    void selectFirst();
    void selectLast();
    // Highlights the listed entry with this identifier; anything else is ignored.
    void select(const UUID& id);
    void cycleFilter(bool forward);
    // The entry with the badge of digit n (1 to 9): the n-th listed entry.
    const ClipItem* item(int quickIndex) const;
    void preparePanel();

    // --- Recording and saving ----------------------------------------------------

    void record(ClipboardSnapshot snapshot);
    void scheduleSave();
    // Takes the snapshot of the history at once and hands it to the save thread.
    void saveNow();
    // The same a slice per turn of the event loop, as a scheduled save does.
    void beginSave();
    // How long one turn of the event loop may spend on a save's snapshot.
    void setSaveSlice(std::chrono::nanoseconds slice) { saveSlice_ = slice; }
    // How soon a refused save is tried again; documentRetryDelay unless changed here.
    void setDocumentRetryDelay(std::chrono::milliseconds delay) { documentRetry_.setInterval(delay); }
    // A save is scheduled, or its snapshot is being taken.
    bool hasPendingSave() const { return pendingSave_.isActive() || saveJob_.has_value(); }
    // Blocks until every write handed to the save thread is on disk (or failed).
    void waitForSaves();
    // How many copied pictures are being hashed or prepared in the background.
    int imagesInPreparation() const { return imagesInPreparation_; }
    // Counts since construction: pictures decoded and converted, history writes started.
    int imagePreparations() const { return imagePreparations_; }
    int historyWrites() const { return historyWrites_; }
    // The picture whose text is being read in the background, if any.
    std::optional<UUID> pictureBeingRead() const;

    // Runs the retention rule now, as the timer does.
    void pruneExpired();
    void refreshAccessibility();
    // Asks again after the delay that lets a changed permission settle.
    void refreshAccessibilitySoon();

    // --- Operations of the panel and the settings --------------------------------

    void deleteItem(const UUID& id);
    // New wording for a text or link entry (see HistoryEngine::editText); saved like any
    // change, and found by the search at once.
    HistoryEngine::EditResult editText(const UUID& id, std::string text);
    void togglePin(const UUID& id);
    // Clear History: every entry goes, the pinned ones too unless kept.
    void clearHistory(bool keepingPinned);
    void setBanner(std::optional<std::string> banner);
    void dismissBanner() { setBanner(std::nullopt); }

    void setPaused(bool paused);
    void setPanelPosition(PanelPosition position);
    void setHotkey(const Hotkey& hotkey);
    void setPasteNextHotkey(const Hotkey& hotkey);
    void setMergeSeparator(MergeSeparator separator);
    void setRetention(Retention retention);
    void markWelcomeSeen();
    // Off stops reading pictures and drops every recognised text at the next save.
    void setFindsTextInPictures(bool enabled);
    void setRecordsMouseSelections(bool enabled);
    // Puts the text recognised in this picture entry on the clipboard, and records it as
    // a new text entry; nothing happens for an entry without recognised text.
    void copyRecognizedText(const UUID& id);
    // A message for the settings window when the app cannot be added.
    std::optional<std::string> addExcludedApp(const ExcludedApp& app);
    void removeExcludedApp(const ExcludedApp& app);
    void restoreDefaultExcludedApps();
    // A message for the settings window when the login item cannot be changed.
    std::optional<std::string> setLaunchAtLogin(bool enabled);
    bool launchAtLogin() const;

Q_SIGNALS:
    void itemsChanged();
    void resultsChanged();
    void selectionChanged();
    void settingsChanged();
    void nowChanged();
    void bannerChanged();
    void accessibilityTrustedChanged();
    void queryChanged();
    void filterChanged();
    // Something that is not a property changed (the login item); views read again.
    void changed();
    // A copy was recorded as this entry, new or moved to the front (not a paste of ours).
    void copyRecorded(const UUID& id);
    // Clear History ran.
    void historyCleared();

private:
    // A history read on a worker, with its entries already folded for the search.
    struct LoadedHistory {
        std::unique_ptr<HistoryEngine> engine;
        SearchIndex index;
    };
    void startLoadingHistory();
    void adoptHistory(LoadedHistory loaded);
    // True when the history changed at once (a picture changes it later).
    bool recordAt(ClipboardSnapshot snapshot, Date at, std::optional<UUID>* recorded = nullptr);
    // Narrows and ranks the list and keeps the highlight on its entry where it can; true
    // when the highlight moved. Announces nothing.
    bool recomputeResults(bool resetSelection);
    void announceResults(bool selectionMoved);
    void setSelectedID(std::optional<UUID> id);
    void setAccessibilityTrusted(bool trusted);
    void recordImage(ClipboardSnapshot snapshot, Date at);
    void finishImage(const std::optional<StoredImage>& image, const ClipboardSnapshot& snapshot, Date at,
                     std::uint64_t removalMark);
    std::optional<std::string> loadBanner() const;
    bool documentSettled();
    void historyChanged();
    void updateSettings(const std::function<void(AppSettings&)>& change);
    std::string saveError(const std::string& description) const;
    void continueSave(std::chrono::steady_clock::time_point deadline);
    // Text recognition: follows changes of the history and the setting, one picture at a time.
    void startTextRecognition();
    void followTextRecognition();
    void readNextPicture();
    void textRecognized(const TextRecognitionQueue::Picture& picture, std::optional<std::string> text);
    void rememberPicturesWithoutText();

    Store store_;
    Strings strings_;
    Clock clock_;
    bool isScreenshot_ = false;
    Services services_;

    std::unique_ptr<HistoryEngine> engine_;  // none while the history loads
    std::future<LoadedHistory> loading_;
    WaitingCopies waitingCopies_;  // recorded, in order, once the history is there
    SearchIndex index_;
    std::unique_ptr<SaveQueue> saveQueue_;

    AppSettings settings_;
    Date now_;
    std::optional<std::string> banner_;
    bool accessibilityTrusted_ = false;
    std::string query_;
    ClipFilter filter_ = ClipFilter::all;
    std::vector<std::size_t> resultPositions_;
    std::optional<UUID> selectedID_;
    std::optional<std::size_t> selectedIndex_;
    EntryMarks marks_;

    // A save whose snapshot is taken a slice per turn of the event loop, so that a long
    // history never holds up the interface. New copies put on top in between are taken
    // along; any other change starts it again. The pieces of the document go to the
    // save thread as they are written; a save dropped unfinished leaves nothing on disk.
    struct SaveJob {
        std::uint64_t generation = 0;
        std::uint64_t additionsOnTop = 0;
        EncodedHistory::Snapshot snapshot;
        std::shared_ptr<Store::HistoryWrite> write;
        std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now();
    };
    SaveJob newSaveJob(std::chrono::steady_clock::time_point begun = std::chrono::steady_clock::now()) const {
        return {historyGeneration_, additionsOnTop_, {}, std::make_shared<Store::HistoryWrite>(store_), begun};
    }
    void handOverPieces(SaveJob& job);
    void submitSave(SaveJob job);
    std::chrono::nanoseconds saveSlice_ = std::chrono::milliseconds{3};
    std::optional<SaveJob> saveJob_;
    std::uint64_t historyGeneration_ = 0;
    // History changes that only put one new entry on top, nothing else moved or removed.
    std::uint64_t additionsOnTop_ = 0;
    QTimer saveSliceTimer_;

    QTimer pendingSave_;
    std::chrono::steady_clock::time_point pendingSaveSince_;
    QTimer pruneTimer_;
    QTimer accessibilityRecheck_;
    QTimer documentRetry_;
    int imagesInPreparation_ = 0;
    int imagePreparations_ = 0;
    int historyWrites_ = 0;

    std::unique_ptr<TextRecognitionQueue> textRecognition_;
    // Content hashes of the pictures found to hold no text, kept from start to start, and
    // of those that could not be read, tried again at the next start.
    std::unordered_set<std::string> readWithoutText_;
    std::unordered_set<std::string> unreadablePictures_;
    std::string writtenWithoutText_;  // the bytes of that list last handed to the save thread
    // False once a look through the list found no picture left to read, until a picture
    // may have come: copies of texts then cost no such look at every change.
    bool mayHaveUnreadPictures_ = true;
};

}  // namespace vellumor
