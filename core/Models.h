// The value records of the history and the settings, and their JSON forms.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Boxed.h"
#include "core/CompactStrings.h"
#include "core/Platform.h"

namespace vellumor {

class JsonWriter;  // core/Json.h
class JsonValue;   // core/Json.h

// Reads a record from its JSON value; throws DecodingError (core/Json.h).
template <typename T> T decodeJSON(const JsonValue& value);

// A point in time. Stored to the millisecond; held at the clock's precision.
using Date = std::chrono::system_clock::time_point;

// A 128-bit identifier, written in canonical 8-4-4-4-12 form with upper-case digits.
struct UUID {
    std::array<std::uint8_t, 16> bytes{};

    static UUID random();
    // Accepts the canonical form in either case; anything else gives none.
    static std::optional<UUID> parse(std::string_view text);
    std::string string() const;  // upper case

    friend bool operator==(const UUID&, const UUID&) = default;
    friend auto operator<=>(const UUID&, const UUID&) = default;
};

// A calendar in a time zone; calendar arithmetic and "same day" follow it.
struct Calendar {
    std::string timeZoneID;  // an IANA zone id such as "Europe/Amsterdam"

    // The user's calendar: the current default time zone.
    static Calendar current();
    friend bool operator==(const Calendar&, const Calendar&) = default;
};

enum class ClipKind : std::uint8_t { text, link, image, file };

enum class Retention { day, week, month, forever };

enum class PanelPosition { pointer, center };

std::string_view rawValue(ClipKind kind);
std::string_view rawValue(Retention retention);
std::string_view rawValue(PanelPosition position);

template <typename Enum> std::optional<Enum> fromRawValue(std::string_view raw);
template <> std::optional<ClipKind> fromRawValue<ClipKind>(std::string_view raw);
template <> std::optional<Retention> fromRawValue<Retention>(std::string_view raw);
template <> std::optional<PanelPosition> fromRawValue<PanelPosition>(std::string_view raw);

inline constexpr std::array allClipKinds{ClipKind::text, ClipKind::link, ClipKind::image, ClipKind::file};
inline constexpr std::array allRetentions{Retention::day, Retention::week, Retention::month,
                                          Retention::forever};
inline constexpr std::array allPanelPositions{PanelPosition::pointer, PanelPosition::center};

// Entries whose copiedAt lies before the cutoff are expired; none for `forever`
// or when the calendar cannot produce the date.
std::optional<Date> cutoff(Retention retention, Date now, const Calendar& calendar);

struct ImageInfo {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::int64_t byteCount = 0;
    std::string fileName;
    std::optional<std::string> thumbnailFileName;

    friend bool operator==(const ImageInfo&, const ImageInfo&) = default;
};

struct ClipItem {
    // The fields are laid out so that the small ones pack together: a long history holds
    // one of these per entry.
    UUID id;
    PackedHash contentHash;
    ClipKind kind = ClipKind::text;
    bool isPinned = false;
    std::string text;
    // Held apart, like the picture and the rich types: most entries have none.
    BoxedList<std::string> filePaths;
    Boxed<ImageInfo> image;
    BoxedList<std::string> richTypes;
    SharedString sourceBundleID;
    SharedString sourceAppName;
    Date createdAt;
    Date copiedAt;
    // The words read in a picture on this machine; none until read, and for pictures
    // without text. At most Limits::maxRecognizedTextBytes.
    Boxed<std::string> recognizedText;

    // copiedAt left out equals createdAt.
    static ClipItem make(UUID id, ClipKind kind, std::string text, std::vector<std::string> filePaths,
                         std::optional<ImageInfo> image, std::vector<std::string> richTypes,
                         std::optional<std::string> sourceBundleID, std::optional<std::string> sourceAppName,
                         Date createdAt, std::optional<Date> copiedAt, bool isPinned, std::string contentHash);

    std::optional<std::string> plainText() const;
    std::vector<std::string> blobFileNames() const;

    friend bool operator==(const ClipItem&, const ClipItem&) = default;
};

namespace RichType {
inline constexpr std::string_view rtf = "public.rtf";
inline constexpr std::string_view html = "public.html";
inline constexpr std::array<std::string_view, 2> all{rtf, html};
std::optional<std::string> fileName(const UUID& itemID, std::string_view type);
}  // namespace RichType

struct ExcludedApp {
    std::string bundleID;
    std::string name;

    std::string id() const;  // the bundle id, lower-cased (full Unicode mapping)
    friend bool operator==(const ExcludedApp&, const ExcludedApp&) = default;
};

struct Hotkey {
    struct Modifiers {
        std::int64_t rawValue = 0;
        static constexpr std::int64_t control = 1;
        static constexpr std::int64_t option = 2;
        static constexpr std::int64_t shift = 4;
        static constexpr std::int64_t command = 8;

        bool contains(std::int64_t member) const { return (rawValue & member) == member; }
        friend bool operator==(const Modifiers&, const Modifiers&) = default;
    };

    std::uint32_t keyCode = 0;
    Modifiers modifiers;

    static Hotkey defaultHotkey() { return {9, {Modifiers::shift | Modifiers::command}}; }
    // Super+Shift+N: pastes the next entry of the paste queue.
    static Hotkey defaultPasteNextHotkey() { return {45, {Modifiers::shift | Modifiers::command}}; }
    friend bool operator==(const Hotkey&, const Hotkey&) = default;
};

namespace PasswordManagers {
// The password managers of a Mac, with the desktop ids of some of their Linux packages.
const std::vector<ExcludedApp>& defaults();
// The list a new user of the platform starts with.
const std::vector<ExcludedApp>& defaults(Platform platform);
}

// What goes between the texts of merged entries.
enum class MergeSeparator { lineBreak, space, nothing };
std::string_view rawValue(MergeSeparator separator);
template <> std::optional<MergeSeparator> fromRawValue<MergeSeparator>(std::string_view raw);

struct AppSettings {
    Hotkey hotkey = Hotkey::defaultHotkey();
    Hotkey pasteNextHotkey = Hotkey::defaultPasteNextHotkey();
    MergeSeparator mergeSeparator = MergeSeparator::lineBreak;
    Retention retention = Retention::month;
    PanelPosition panelPosition = PanelPosition::pointer;
    std::vector<ExcludedApp> excludedApps = PasswordManagers::defaults();
    bool isPaused = false;
    bool hasSeenWelcome = false;
    // Whether recorded pictures are read for text in the background.
    bool findsTextInPictures = true;
    // Whether the mouse selection (select, then middle-click to paste) is recorded too.
    bool recordsMouseSelections = false;

    friend bool operator==(const AppSettings&, const AppSettings&) = default;
};

namespace Limits {
inline constexpr std::int64_t maxTextBytes = 2097152;
inline constexpr std::int64_t maxRichBytes = 4194304;
inline constexpr std::int64_t maxImageBytes = 41943040;
inline constexpr std::int64_t maxImagePixels = 120000000;
inline constexpr std::int64_t thumbnailMaxPixels = 640;
inline constexpr std::int64_t maxFilesPerItem = 500;
inline constexpr std::int64_t searchPrefixLength = 20000;
inline constexpr std::int64_t maxRecognizedTextBytes = 65536;
}  // namespace Limits

// The text as an entry keeps it: at most Limits::maxRecognizedTextBytes, cut where a
// UTF-8 sequence starts, so a long reading never ends in half a character.
std::string cappedRecognizedText(std::string text);

// JSON of the records. Members are written in ascending order of their names.
void encodeJSON(JsonWriter& writer, const ImageInfo& image);
void encodeJSON(JsonWriter& writer, const ClipItem& item);
// A little more than the compact JSON of the entry takes, unless its texts need many escapes.
std::size_t expectedJSONBytes(const ClipItem& item);
void encodeJSON(JsonWriter& writer, const ExcludedApp& app);
void encodeJSON(JsonWriter& writer, const Hotkey& hotkey);
void encodeJSON(JsonWriter& writer, const AppSettings& settings);

template <> ImageInfo decodeJSON<ImageInfo>(const JsonValue& value);
template <> ClipItem decodeJSON<ClipItem>(const JsonValue& value);
template <> ExcludedApp decodeJSON<ExcludedApp>(const JsonValue& value);
template <> Hotkey decodeJSON<Hotkey>(const JsonValue& value);
// Never fails on an object: each missing or bad member takes its default.
template <> AppSettings decodeJSON<AppSettings>(const JsonValue& value);

}  // namespace vellumor

template <> struct std::hash<vellumor::UUID> {
    std::size_t operator()(const vellumor::UUID& id) const noexcept;
};
template <> struct std::hash<vellumor::ExcludedApp> {
    std::size_t operator()(const vellumor::ExcludedApp& app) const noexcept;
};
