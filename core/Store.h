// The data directory and every file in it: the history document and its backup,
// set-aside unreadable documents, the settings document and the blob files.
#pragma once

#include "core/History.h"
#include "core/Json.h"
#include "core/Models.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vellumor {

// A value naming the data directory; holds no state and may be copied to any thread.
// Folders it creates are 0700, files it writes 0600; documents and blobs are replaced
// atomically and durably (a crash leaves the old or the new file, never a partial one).
struct Store {
    static constexpr std::string_view historyFileName = "history.json";
    static constexpr std::string_view backupFileName = "history.backup.json";
    static constexpr std::string_view settingsFileName = "settings.json";
    static constexpr std::string_view blobFolderName = "Blobs";

    // Larger documents are unreadable: decoding them could take several times their
    // size in memory.
    static constexpr std::size_t maxHistoryBytes = std::size_t{512} << 20;
    static constexpr std::size_t maxSettingsBytes = std::size_t{16} << 20;

    struct LoadResult {
        History history;
        std::optional<std::filesystem::path> movedCorruptFileTo;  // where an unreadable document went
        friend bool operator==(const LoadResult&, const LoadResult&) = default;
    };

    std::filesystem::path directory;

    // Touches nothing on disk; folders are created by the first write.
    explicit Store(std::filesystem::path directory) : directory(std::move(directory)) {}

    std::filesystem::path historyURL() const { return directory / historyFileName; }
    std::filesystem::path backupURL() const { return directory / backupFileName; }
    std::filesystem::path settingsURL() const { return directory / settingsFileName; }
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

    // Never fails. A readable document is copied byte for byte to the backup; an
    // unreadable one is set aside and the backup (or else an empty history) is used.
    LoadResult loadHistory() const;
    // Throw std::system_error when the document cannot be written.
    void saveHistory(const History& history) const;
    void writeHistoryData(std::string_view bytes) const;

    // Never fails: a missing or damaged document gives the defaults.
    // The saved settings; `fallback` when there are none or they cannot be read.
    AppSettings loadSettings(const AppSettings& fallback = AppSettings()) const;
    void save(const AppSettings& settings) const;

    // Blob names: only the part after the last "/" is used, so a name never reaches
    // outside the blob folder; ".", ".." and "" name no blob.
    std::filesystem::path blobURL(std::string_view name) const;
    // Every name in the blob folder, hidden ones included, in directory order. An empty
    // list when the folder does not exist; none when it exists but cannot be listed.
    std::optional<std::vector<std::string>> blobFileNames() const;
    void writeBlob(std::span<const std::uint8_t> bytes, std::string_view name) const;
    void writeBlob(std::string_view bytes, std::string_view name) const;
    std::optional<std::vector<std::uint8_t>> readBlob(std::string_view name) const;
    // Never fails; names that do not exist or cannot be removed are skipped.
    void removeBlobs(const std::vector<std::string>& names) const;

    friend bool operator==(const Store&, const Store&) = default;
};

}  // namespace vellumor
