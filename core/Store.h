// The data directory and every file in it: the history document and its backup,
// set-aside unreadable documents, the settings document and the blob files.
#pragma once

#include "core/History.h"
#include "core/Json.h"
#include "core/Models.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vellumor {

// A value naming the data directory; holds no state and may be copied to any thread.
// Folders it creates are 0700, files it writes 0600; documents and blobs are replaced
// atomically and durably (a crash leaves the old or the new file, never a partial one).
struct Store {
    static constexpr std::string_view historyFileName = "history.json";
    static constexpr std::string_view backupFileName = "history.backup.json";
    static constexpr std::string_view settingsFileName = "settings.json";
    // The content hashes of pictures found to hold no text, so they are not read again.
    static constexpr std::string_view picturesWithoutTextFileName = "pictures-without-text";
    static constexpr std::size_t maxPicturesWithoutTextBytes = std::size_t{1} << 20;
    static constexpr std::string_view blobFolderName = "Blobs";

    static constexpr std::string_view setAsidePrefix = "history.corrupt-";
    static constexpr std::string_view keptBlobsPrefix = "Blobs.kept-";

    // Larger documents are unreadable: decoding them could take several times their
    // size in memory. A save that would write a larger one is refused, so that what is
    // written can always be read back.
    static constexpr std::size_t maxHistoryBytes = std::size_t{512} << 20;
    static constexpr std::size_t maxSettingsBytes = std::size_t{16} << 20;

    struct LoadResult {
        enum class Outcome {
            read,         // the document as last saved
            missing,      // there is none: an empty history
            setAside,     // damaged, and moved to movedCorruptFileTo; the backup (or nothing) is loaded
            notSetAside,  // damaged, and it could not be moved: it stays, the backup (or nothing) is loaded
            unreadable,   // an I/O error, not damage: nothing is moved, the backup (or nothing) is loaded
        };

        History history;
        std::optional<std::filesystem::path> movedCorruptFileTo;  // where an unreadable document went
        Outcome outcome = Outcome::read;
        std::error_code error;  // why, for notSetAside and unreadable

        // Whether a save may replace the document on disk: not while it may still hold
        // what the user has.
        static bool mayReplace(Outcome outcome) {
            return outcome != Outcome::notSetAside && outcome != Outcome::unreadable;
        }
        bool mayReplaceDocument() const { return mayReplace(outcome); }
        friend bool operator==(const LoadResult&, const LoadResult&) = default;
    };

    // What a save removes besides replacing the document, so that entries the user
    // deleted leave no copy in the data folder.
    struct Purge {
        bool backup = false;          // the backup is rewritten with the new document
        bool setAsideCopies = false;  // set-aside documents and kept blob folders go

        bool any() const { return backup || setAsideCopies; }
        Purge& operator|=(const Purge& other) {
            backup = backup || other.backup;
            setAsideCopies = setAsideCopies || other.setAsideCopies;
            return *this;
        }
        friend bool operator==(const Purge&, const Purge&) = default;
    };

    std::filesystem::path directory;
    // The largest history document read or written; smaller only in tests.
    std::size_t historyByteLimit = maxHistoryBytes;

    // Touches nothing on disk; folders are created by the first write.
    explicit Store(std::filesystem::path directory) : directory(std::move(directory)) {}

    std::filesystem::path historyURL() const { return directory / historyFileName; }
    std::filesystem::path backupURL() const { return directory / backupFileName; }
    std::filesystem::path settingsURL() const { return directory / settingsFileName; }
    std::filesystem::path picturesWithoutTextURL() const { return directory / picturesWithoutTextFileName; }
    std::filesystem::path blobDirectory() const { return directory / blobFolderName; }

    // VELLUMOR_DATA_DIR (a leading "~" expanded) when set and not empty, else
    // $XDG_DATA_HOME/Vellumor, else ~/.local/share/Vellumor.
    static std::filesystem::path defaultDirectory(const std::map<std::string, std::string>& environment);
    static std::map<std::string, std::string> processEnvironment();

    static JsonEncoder makeEncoder(bool pretty) { return JsonEncoder(pretty); }
    static JsonDecoder makeDecoder() { return JsonDecoder(); }
    // The compact history document.
    static std::string encode(const History& history);
    // "yyyyMMdd-HHmmss" in the current time zone.
    static std::string fileStamp(Date date);

    // Removes what saves cut short by a crash left behind: the hidden temporary files of
    // the documents (".history.json.AB12cd") and of the blobs. Only regular files of this
    // user whose names have exactly that form go. Meant for start, before anything is
    // written; never fails.
    void removeLeftoverTemporaryFiles() const;

    // Never fails. A readable document is copied byte for byte to the backup; a damaged
    // one is set aside and the backup (or else an empty history) is used. A document that
    // cannot be read for any other reason (an I/O error, a permission) is left alone.
    LoadResult loadHistory() const;
    // Throw std::system_error when the document cannot be written, or would be larger
    // than historyByteLimit (then nothing on disk changes). The purge follows the write.
    void saveHistory(const History& history, Purge purge) const;
    void saveHistory(const History& history) const { saveHistory(history, Purge{}); }
    void writeHistoryData(std::string_view bytes, Purge purge) const;
    void writeHistoryData(std::string_view bytes) const { writeHistoryData(bytes, Purge{}); }

    // A history document written piece by piece; see below.
    class HistoryWrite;
    // Removes the documents loadHistory set aside and the folders moveBlobsAside made:
    // only names of their form, symbolic links never followed. Never fails.
    void removeSetAsideCopies() const;

    // Never fails: a missing or damaged document gives the defaults.
    // The saved settings; `fallback` when there are none or they cannot be read.
    AppSettings loadSettings(const AppSettings& fallback = AppSettings()) const;
    void save(const AppSettings& settings) const;

    // Never fails: empty when the list is missing, not a regular file, a link, too large
    // or unreadable.
    std::string loadPicturesWithoutText() const;
    // Replaces the list at once, as the documents are; empty bytes remove it. Throws
    // std::system_error.
    void savePicturesWithoutText(std::string_view bytes) const;

    // Blob names: only the part after the last "/" is used, so a name never reaches
    // outside the blob folder; ".", ".." and "" name no blob.
    std::filesystem::path blobURL(std::string_view name) const;
    // Whether the name has the form of the blobs we write: an identifier and a known
    // ending ("<UUID>.png", "<UUID>-preview.png", "<UUID>.rtf", "<UUID>.html").
    static bool isOwnBlobName(std::string_view name);
    // Every name in the blob folder, hidden ones included, in directory order. An empty
    // list when the folder does not exist; none when it exists but cannot be listed or
    // is not a folder of its own (a symbolic link is never followed).
    std::optional<std::vector<std::string>> blobFileNames() const;
    // Throw std::system_error, also when the blob folder is a symbolic link.
    void writeBlob(std::span<const std::uint8_t> bytes, std::string_view name) const;
    void writeBlob(std::string_view bytes, std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> readBlob(std::string_view name) const;
    // Never fails; names that are not of our own form, do not exist or cannot be removed
    // are skipped.
    void removeBlobs(const std::vector<std::string>& names) const;
    // Moves the named blobs of our own form into a new dated folder in the data folder
    // ("Blobs.kept-yyyyMMdd-HHmmss"), so that they are kept without being listed. Gives
    // the folder when anything was moved. Never fails; a blob that cannot be moved stays.
    std::optional<std::filesystem::path> moveBlobsAside(const std::vector<std::string>& names) const;

    friend bool operator==(const Store&, const Store&) = default;
};

// A history document written piece by piece, so that a long one is never held whole:
// the pieces go to a temporary file beside the document, and finish() puts it in the
// document's place as writeHistoryData does. Dropped unfinished, it leaves nothing
// behind. Used on one thread at a time.
class Store::HistoryWrite {
public:
    explicit HistoryWrite(Store store) : store_(std::move(store)) {}
    HistoryWrite(const HistoryWrite&) = delete;
    HistoryWrite& operator=(const HistoryWrite&) = delete;
    ~HistoryWrite();

    // Adds the bytes at the end. A failure, or going past historyByteLimit, is kept
    // for finish(), and the pieces after it are dropped.
    void append(std::string_view bytes);
    // Puts `inserted` in at byte `at` of what was appended, then the document in
    // place and the purge, as writeHistoryData does; throws std::system_error for
    // a failure of its own or of an append, and then nothing on disk changed.
    void finish(std::string_view inserted, std::size_t at, Purge purge);

private:
    void open();
    void discard();

    Store store_;
    std::string path_;  // of the temporary file, once the first piece came
    int file_ = -1;
    std::size_t size_ = 0;
    std::exception_ptr failure_;
};

}  // namespace vellumor
