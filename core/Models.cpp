/*
 * Gives the value records their behaviour: identifiers, retention cutoffs, enumeration names, and
 * the JSON codecs for entries and settings. Enumerations go to and from JSON through `rawValue`
 * and `fromRawValue`, which share one spelling per value, so what is written can be read back.
 * Decoding an entry is strict: an error in a member fails the whole entry. Decoding settings is
 * lenient: each member is read on its own and falls back to its default. The encoders place the
 * members in name order by hand, so a new member has to be inserted at its sorted place and added
 * to the matching decoder.
 */
#include "core/Models.h"

#include "core/Hex.h"
#include "core/Json.h"

#include <openssl/rand.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace vellumor {

// ---- UUID

UUID UUID::random() {
    UUID id;
    // RAND_bytes returns 1 only on success. Any other result throws, since an id left without
    // random bytes could repeat.
    if (RAND_bytes(id.bytes.data(), int(id.bytes.size())) != 1)
        throw std::runtime_error("the system random generator failed");
    // The low four bits stay random: 0xAB becomes 0x4B, so the third group of the text starts with
    // 4.
    id.bytes[6] = std::uint8_t((id.bytes[6] & 0x0F) | 0x40);  // version 4
    // The low six bits stay random: 0xFF becomes 0xBF, so the fourth group starts with 8, 9, A or
    // B.
    id.bytes[8] = std::uint8_t((id.bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    return id;
}

namespace {

// Where each byte's two digits start in the 8-4-4-4-12 form.
constexpr std::array<std::uint8_t, 16> uuidDigitPositions{0,  2,  4,  6,  9,  11, 14, 16,
                                                          19, 21, 24, 26, 28, 30, 32, 34};

}  // namespace

// Version and variant bits are not checked, so 16 bytes of any value are accepted as long as the
// text has the right shape.
std::optional<UUID> UUID::parse(std::string_view text) {
    // The length is tested first, which keeps the dash tests and the digit positions below in
    // range: the last byte reads characters 34 and 35.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    UUID id;
    unsigned invalid = 0;
    for (std::size_t byte = 0; byte < 16; ++byte) {
        const std::size_t at = uuidDigitPositions[byte];
        const int high = Hex::value(text[at]);
        const int low = Hex::value(text[at + 1]);
        // Bad digits are gathered here and judged once after the loop. This needs Hex::value to
        // give 0 to 15 for a digit and a number with one of the bits 0xF0 set for anything else,
        // as -1 has.
        invalid |= unsigned(high | low) & 0xF0;
        // The digits A and 7 give 10 << 4 | 7, which is 0xA7. After a bad digit the byte is
        // meaningless, but then the id is never returned.
        id.bytes[byte] = std::uint8_t(high << 4 | (low & 0x0F));
    }
    if (invalid) return std::nullopt;
    return id;
}

std::string UUID::string() const {
    // Filled with dashes up front, so only the digits are written and the four separators are what
    // remains.
    std::string text(36, '-');
    char* out = text.data();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Before byte 4 the output stands at 8, the first dash, and moves on to 9, the same place
        // `uuidDigitPositions` gives for that byte. The other dashes are at 13, 18 and 23.
        if (i == 4 || i == 6 || i == 8 || i == 10) ++out;  // past a dash
        out = Hex::write({&bytes[i], 1}, out, Hex::Case::upper);
    }
    return text;
}

// ---- Calendar and retention

Calendar Calendar::current() {
    // createDefault hands over a new object that the caller must delete, hence the unique_ptr.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    icu::UnicodeString zoneID;
    zone->getID(zoneID);
    std::string id;
    zoneID.toUTF8String(id);
    return Calendar{id};
}

// Steps back in the calendar of the given zone, not by a fixed number of hours. A day back keeps
// the local time, so it may span 23 or 25 hours across a clock change. A month back from 31 March
// lands on the last day of February.
std::optional<Date> cutoff(Retention retention, Date now, const Calendar& calendar) {
    UCalendarDateFields field = UCAL_DATE;
    int amount = 0;
    switch (retention) {
    case Retention::day: amount = -1; break;
    case Retention::week: amount = -7; break;
    case Retention::month: field = UCAL_MONTH, amount = -1; break;
    case Retention::forever: return std::nullopt;
    }
    using namespace std::chrono;
    // ICU counts in whole milliseconds; the finer rest of `now` is carried over unchanged.
    const auto millis = floor<milliseconds>(now);
    // `floor` rounds down before 1970 too, so the rest is never negative and stays under a
    // millisecond: 1234.567 ms splits into 1234 and 0.567.
    const auto rest = now - time_point_cast<Date::duration>(millis);

    // ICU calls do nothing once the status holds a failure, so setTime, add and getTime can run in
    // a row with one check after them. The calendar adopts the time zone and deletes it.
    UErrorCode status = U_ZERO_ERROR;
    // An unknown zone id acts as UTC (ICU's "Etc/Unknown").
    icu::GregorianCalendar gregorian(
        icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneID)), status);
    if (U_FAILURE(status)) return std::nullopt;
    gregorian.setTime(UDate(millis.time_since_epoch().count()), status);
    gregorian.add(field, amount, status);
    const UDate result = gregorian.getTime(status);
    if (U_FAILURE(status)) return std::nullopt;
    // UDate is a double counting milliseconds since 1970. Whole numbers are exact in it up to
    // 2^53, so the cast back loses nothing for ordinary dates.
    return Date{duration_cast<Date::duration>(milliseconds{std::int64_t(result)})} + rest;
}

// ---- enumerations

namespace {

// The match is exact, case included: "Text" finds nothing where the table has "text".
template <typename Enum, std::size_t N>
std::optional<Enum> lookUp(const std::array<std::pair<Enum, std::string_view>, N>& table, std::string_view raw) {
    for (const auto& [value, name] : table)
        if (name == raw) return value;
    return std::nullopt;
}

// A value without a row gives an empty view, which `lookUp` would not turn back into that value,
// so a new enumerator needs a row. The views point at string literals and stay valid for the whole
// run.
template <typename Enum, std::size_t N>
std::string_view nameOf(const std::array<std::pair<Enum, std::string_view>, N>& table, Enum value) {
    for (const auto& [candidate, name] : table)
        if (candidate == value) return name;
    return {};
}

// These spellings are what stored entries contain. Renaming one makes the entry decoder throw on
// entries written with the old name.
constexpr std::array<std::pair<ClipKind, std::string_view>, 4> clipKindNames{{
    {ClipKind::text, "text"}, {ClipKind::link, "link"}, {ClipKind::image, "image"}, {ClipKind::file, "file"}}};
// Renaming one of these is milder than renaming a clip kind: the settings decoder ignores an
// unknown name and keeps the default.
constexpr std::array<std::pair<Retention, std::string_view>, 4> retentionNames{{
    {Retention::day, "day"}, {Retention::week, "week"}, {Retention::month, "month"}, {Retention::forever, "forever"}}};
constexpr std::array<std::pair<PanelPosition, std::string_view>, 2> panelPositionNames{{
    {PanelPosition::pointer, "pointer"}, {PanelPosition::center, "center"}}};

}  // namespace

std::string_view rawValue(ClipKind kind) { return nameOf(clipKindNames, kind); }
std::string_view rawValue(Retention retention) { return nameOf(retentionNames, retention); }
std::string_view rawValue(PanelPosition position) { return nameOf(panelPositionNames, position); }

template <> std::optional<ClipKind> fromRawValue<ClipKind>(std::string_view raw) {
    return lookUp(clipKindNames, raw);
}
template <> std::optional<Retention> fromRawValue<Retention>(std::string_view raw) {
    return lookUp(retentionNames, raw);
}
template <> std::optional<PanelPosition> fromRawValue<PanelPosition>(std::string_view raw) {
    return lookUp(panelPositionNames, raw);
}

// ---- ClipItem

ClipItem ClipItem::make(UUID id, ClipKind kind, std::string text, std::vector<std::string> filePaths,
                        std::optional<ImageInfo> image, std::vector<std::string> richTypes,
                        std::optional<std::string> sourceBundleID, std::optional<std::string> sourceAppName,
                        Date createdAt, std::optional<Date> copiedAt, bool isPinned, std::string contentHash) {
    // The recognized text is not among the parameters, so an entry made here starts without one.
    ClipItem item;
    item.id = id;
    item.contentHash = PackedHash(contentHash);
    item.kind = kind;
    item.isPinned = isPinned;
    item.text = std::move(text);
    item.filePaths = std::move(filePaths);
    item.image = std::move(image);
    item.richTypes = std::move(richTypes);
    item.sourceBundleID = sourceBundleID;
    item.sourceAppName = sourceAppName;
    item.createdAt = createdAt;
    // An entry not given a copy time counts as copied when it was created; the JSON decoder
    // applies the same rule.
    item.copiedAt = copiedAt.value_or(createdAt);
    return item;
}

// Text and links give their text even when it is empty. A picture gives none, even if words were
// recognized in it. Files give their paths joined by line breaks, with none at the end, and an
// empty string, not none, when there are no paths.
std::optional<std::string> ClipItem::plainText() const {
    switch (kind) {
    case ClipKind::text:
    case ClipKind::link: return text;
    case ClipKind::image: return std::nullopt;
    case ClipKind::file: break;
    }
    std::string joined;
    for (std::size_t i = 0; i < filePaths.size(); ++i) {
        if (i > 0) joined.push_back('\n');
        joined += filePaths[i];
    }
    return joined;
}

// Lists the picture, its thumbnail, then one file per known rich type. The rich names are not
// stored in the entry but derived from its id, and a type that `RichType::fileName` does not know
// is skipped.
std::vector<std::string> ClipItem::blobFileNames() const {
    std::vector<std::string> names;
    if (image) {
        names.push_back(image->fileName);
        if (image->thumbnailFileName) names.push_back(*image->thumbnailFileName);
    }
    for (const auto& type : richTypes)
        if (auto name = RichType::fileName(id, type)) names.push_back(std::move(*name));
    return names;
}

// The name depends only on the id and the type, so it can be worked out again at any time. It
// carries the upper-case form of the id: changing the case in `UUID::string` would miss existing
// files on a case-sensitive file system.
std::optional<std::string> RichType::fileName(const UUID& itemID, std::string_view type) {
    if (type == rtf) return itemID.string() + ".rtf";
    if (type == html) return itemID.string() + ".html";
    return std::nullopt;
}

std::string cappedRecognizedText(std::string text) {
    const auto limit = std::size_t(Limits::maxRecognizedTextBytes);
    if (text.size() <= limit) return text;
    // `text[end]` is the first byte to be dropped, and exists because the text is longer than the
    // limit. If a three-byte character starts at 65535, byte 65536 is a continuation byte, so
    // `end` moves back to 65535 and the whole character goes. If byte 65536 starts a character,
    // nothing more is cut.
    std::size_t end = limit;
    // Back up over continuation bytes (10xxxxxx) to the start of the cut sequence.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
    return text;
}

// ---- settings records

std::string ExcludedApp::id() const {
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(bundleID);
    text.toLower(icu::Locale::getRoot());
    std::string lowered;
    text.toUTF8String(lowered);
    return lowered;
}

// The list is built once, on the first call, and shared by reference. Each new AppSettings copies
// it as its starting value, so a user's edits do not reach it.
const std::vector<ExcludedApp>& PasswordManagers::defaults() {
    static const std::vector<ExcludedApp> list{
        {"com.1password.1password", "1Password"},
        {"com.agilebits.onepassword7", "1Password 7"},
        {"com.bitwarden.desktop", "Bitwarden"},
        {"com.apple.keychainaccess", "Keychain Access"},
        {"com.apple.Passwords", "Passwords"},
        {"com.lastpass.LastPass", "LastPass"},
        {"org.keepassxc.keepassxc", "KeePassXC"},
        {"com.hicknhacksoftware.MacPass", "MacPass"},
        {"com.markmcguill.strongbox.mac", "Strongbox"},
        {"in.sinew.Enpass-Desktop", "Enpass"},
        {"me.proton.pass.electron", "Proton Pass"},
        {"com.nordsec.nordpass", "NordPass"},
        {"com.outercorner.Secrets-macOS", "Secrets"},
        // The desktop-entry ids the password managers' own Linux packages install.
        {"1password", "1Password"},
        {"bitwarden", "Bitwarden"},
        {"keepass2", "KeePass2"},
        {"org.gnome.seahorse.Application", "Passwords and Keys"},
        {"org.kde.kwalletmanager5", "KWalletManager"},
        {"qtpass", "QtPass"},
    };
    return list;
}

// ---- JSON

void encodeJSON(JsonWriter& writer, const ImageInfo& image) {
    writer.beginObject();
    writer.key("byteCount");
    writer.number(image.byteCount);
    writer.key("fileName");
    writer.string(image.fileName);
    writer.key("height");
    writer.number(image.height);
    // Left out altogether when there is no thumbnail, which the decoder reads as an optional
    // member.
    if (image.thumbnailFileName) {
        writer.key("thumbnailFileName");
        writer.string(*image.thumbnailFileName);
    }
    writer.key("width");
    writer.number(image.width);
    writer.endObject();
}

template <> ImageInfo decodeJSON<ImageInfo>(const JsonValue& value) {
    // Everything but the thumbnail is required. The entry decoder does not catch errors from here,
    // so a bad picture record fails the entry that holds it.
    const JsonObjectReader object(value);
    ImageInfo image;
    image.width = object.required("width").asInt64();
    image.height = object.required("height").asInt64();
    image.byteCount = object.required("byteCount").asInt64();
    image.fileName = object.required("fileName").asString();
    image.thumbnailFileName = object.optionalString("thumbnailFileName");
    return image;
}

std::size_t expectedJSONBytes(const ClipItem& item) {
    // The 320 bytes allow for the keys, punctuation and fixed-size values, and the sixteenth of
    // the text for escapes: a text of 1600 bytes counts as 1700. This is only a size to reserve,
    // so a wrong guess costs memory or another allocation, not correctness.
    std::size_t bytes = 320 + item.text.size() + item.text.size() / 16 + item.contentHash.size();
    // Two quotes and a comma per element, with one byte to spare.
    for (const auto& path : item.filePaths) bytes += path.size() + 4;
    for (const auto& type : item.richTypes) bytes += type.size() + 4;
    if (item.sourceBundleID) bytes += item.sourceBundleID->size();
    if (item.sourceAppName) bytes += item.sourceAppName->size();
    if (item.image) bytes += 100 + item.image->fileName.size() + item.image->thumbnailFileName.value_or("").size();
    // The 20 bytes are exactly the key with its quotes, the colon, the quotes of the value and a
    // comma.
    if (item.recognizedText) bytes += 20 + item.recognizedText->size() + item.recognizedText->size() / 16;
    return bytes;
}

void encodeJSON(JsonWriter& writer, const ClipItem& item) {
    writer.reserveMore(expectedJSONBytes(item));  // so that an entry encoded on its own is allocated once
    writer.beginObject();
    writer.key("contentHash");
    // Has to live until the string is written, as the view may refer to it.
    PackedHash::Spelling hash;
    writer.string(item.contentHash.view(hash));
    writer.key("copiedAt");
    writer.date(item.copiedAt);
    writer.key("createdAt");
    writer.date(item.createdAt);
    writer.key("filePaths");
    writer.stringArray(item.filePaths);
    writer.key("id");
    writer.uuid(item.id);
    // The picture, recognized text and source members are left out when absent, whereas the two
    // lists and the text are written even when empty.
    if (item.image) {
        writer.key("image");
        encodeJSON(writer, *item.image);
    }
    writer.key("isPinned");
    writer.boolean(item.isPinned);
    writer.key("kind");
    writer.string(rawValue(item.kind));
    if (item.recognizedText) {
        writer.key("recognizedText");
        writer.string(*item.recognizedText);
    }
    writer.key("richTypes");
    writer.stringArray(item.richTypes);
    if (item.sourceAppName) {
        writer.key("sourceAppName");
        writer.string(*item.sourceAppName);
    }
    if (item.sourceBundleID) {
        writer.key("sourceBundleID");
        writer.string(*item.sourceBundleID);
    }
    writer.key("text");
    writer.string(item.text);
    writer.endObject();
}

// Only the id, the kind and the creation date are required. Other members may be missing, but one
// that is present with the wrong type still fails the entry.
template <> ClipItem decodeJSON<ClipItem>(const JsonValue& value) {
    const JsonObjectReader object(value);
    static constexpr std::array<std::string_view, 13> names{
        "contentHash", "copiedAt",  "createdAt",     "filePaths",      "id",  "image",         "isPinned",
        "kind",        "recognizedText", "richTypes", "sourceAppName", "sourceBundleID", "text"};
    // These enumerators index both `names` and `members`, so they must stay in the order of
    // `names`: `kind` is 7, and names[7] is "kind". A new member goes into both lists at the same
    // place, and the array size grows with it.
    enum Member { contentHash, copiedAt, createdAt, filePaths, id, image, isPinned, kind, recognizedText,
                  richTypes, sourceAppName, sourceBundleID, text };
    const auto members = object.presentMembers(names);
    const auto required = [&](Member member) { return JsonObjectReader::required(members[member], names[member]); };
    const auto string = [&](Member member) -> std::optional<std::string> {
        if (members[member]) return std::string(members[member]->asString());
        return std::nullopt;
    };
    const auto strings = [&](Member member) {
        return members[member] ? members[member]->asStringArray() : std::vector<std::string>{};
    };

    ClipItem item;
    item.id = required(id).asUUID();
    const std::string_view kindName = required(kind).asString();
    // An unknown kind is an error rather than a default, because the kind decides which of the
    // other fields hold the content.
    if (auto parsed = fromRawValue<ClipKind>(kindName))
        item.kind = *parsed;
    else
        throw DecodingError("Cannot initialize ClipKind from invalid String value " + std::string(kindName));
    if (members[text]) item.text = members[text]->asString();
    item.filePaths = strings(filePaths);
    if (members[image]) item.image = decodeJSON<ImageInfo>(*members[image]);
    item.richTypes = strings(richTypes);
    if (members[sourceBundleID]) item.sourceBundleID = members[sourceBundleID]->asString();
    if (members[sourceAppName]) item.sourceAppName = members[sourceAppName]->asString();
    // Capped again on reading, so the field keeps its limit even if the stored text is longer.
    if (auto read = string(recognizedText)) item.recognizedText = cappedRecognizedText(std::move(*read));
    item.createdAt = required(createdAt).asDate();
    // Falls back on the creation date decoded just above, so the two lines must keep this order.
    item.copiedAt = members[copiedAt] ? members[copiedAt]->asDate() : item.createdAt;
    item.isPinned = members[isPinned] ? members[isPinned]->asBool() : false;
    // Without a stored hash the id's text stands in, so that entries with different ids do not
    // share one empty hash. The id must already be decoded here.
    if (members[contentHash])
        item.contentHash = members[contentHash]->asString();
    else
        item.contentHash = PackedHash(item.id.string());
    return item;
}

void encodeJSON(JsonWriter& writer, const ExcludedApp& app) {
    writer.beginObject();
    writer.key("bundleID");
    writer.string(app.bundleID);
    writer.key("name");
    writer.string(app.name);
    writer.endObject();
}

template <> ExcludedApp decodeJSON<ExcludedApp>(const JsonValue& value) {
    const JsonObjectReader object(value);
    ExcludedApp app;
    app.bundleID = object.required("bundleID").asString();
    app.name = object.required("name").asString();
    return app;
}

void encodeJSON(JsonWriter& writer, const Hotkey& hotkey) {
    writer.beginObject();
    writer.key("keyCode");
    writer.number(hotkey.keyCode);
    writer.key("modifiers");
    writer.number(hotkey.modifiers.rawValue);
    writer.endObject();
}

template <> Hotkey decodeJSON<Hotkey>(const JsonValue& value) {
    const JsonObjectReader object(value);
    Hotkey hotkey;
    // Read at 64 bits so that the range is checked before narrowing: 4294967296 would otherwise
    // turn into key code 0.
    const std::uint64_t keyCode = object.required("keyCode").asUInt64();
    if (keyCode > UINT32_MAX) throw DecodingError("The key code does not fit in 32 bits");
    hotkey.keyCode = std::uint32_t(keyCode);
    // Taken as it is, including bits that match none of the named modifiers.
    hotkey.modifiers.rawValue = object.required("modifiers").asInt64();
    return hotkey;
}

void encodeJSON(JsonWriter& writer, const AppSettings& settings) {
    writer.beginObject();
    writer.key("excludedApps");
    writer.beginArray();
    for (const auto& app : settings.excludedApps) encodeJSON(writer, app);
    writer.endArray();
    // This key and "recordMouseSelections" lack the "s" that their C++ fields have. The decoder
    // uses the same spelling, and saved settings depend on it.
    writer.key("findTextInPictures");
    writer.boolean(settings.findsTextInPictures);
    writer.key("hasSeenWelcome");
    writer.boolean(settings.hasSeenWelcome);
    writer.key("hotkey");
    encodeJSON(writer, settings.hotkey);
    writer.key("isPaused");
    writer.boolean(settings.isPaused);
    writer.key("mergeSeparator");
    writer.string(rawValue(settings.mergeSeparator));
    writer.key("panelPosition");
    writer.string(rawValue(settings.panelPosition));
    writer.key("pasteNextHotkey");
    encodeJSON(writer, settings.pasteNextHotkey);
    writer.key("recordMouseSelections");
    writer.boolean(settings.recordsMouseSelections);
    writer.key("retention");
    writer.string(rawValue(settings.retention));
    writer.endObject();
}

std::string_view rawValue(MergeSeparator separator) {
    switch (separator) {
    case MergeSeparator::lineBreak: return "lineBreak";
    case MergeSeparator::space: return "space";
    case MergeSeparator::nothing: return "nothing";
    }
    // Reached only by a value outside the enumerators; it gives the name of the default separator.
    return "lineBreak";
}

template <> std::optional<MergeSeparator> fromRawValue<MergeSeparator>(std::string_view raw) {
    // Compares against `rawValue`, so the names live in one place. An enumerator missing from this
    // list would be written but never read back.
    for (MergeSeparator separator : {MergeSeparator::lineBreak, MergeSeparator::space, MergeSeparator::nothing})
        if (rawValue(separator) == raw) return separator;
    return std::nullopt;
}

namespace {

// Reads one settings member; a missing, null or unreadable member leaves the default.
template <typename Read> void readMember(const JsonObjectReader& object, std::string_view name, Read read) {
    // Only DecodingError is swallowed; other exceptions pass through. `read` should decode
    // completely before it assigns, as the callers here do, or a failure halfway would leave a
    // mixture instead of the default.
    try {
        if (auto value = object.present(name)) read(*value);
    } catch (const DecodingError&) {
    }
}

// Two failures end the same way: a value that is not a string throws and is caught in
// `readMember`, and an unknown name parses to none. A retention of "year" thus leaves the target
// at month.
template <typename Enum> void readEnum(const JsonObjectReader& object, std::string_view name, Enum& target) {
    readMember(object, name, [&](const JsonValue& value) {
        if (auto parsed = fromRawValue<Enum>(value.asString())) target = *parsed;
    });
}

}  // namespace

template <> AppSettings decodeJSON<AppSettings>(const JsonValue& value) {
    // Built outside `readMember`, so an error raised here reaches the caller instead of giving
    // default settings.
    const JsonObjectReader object(value);
    AppSettings settings;
    readMember(object, "hotkey", [&](const JsonValue& v) { settings.hotkey = decodeJSON<Hotkey>(v); });
    readEnum(object, "retention", settings.retention);
    readEnum(object, "panelPosition", settings.panelPosition);
    readMember(object, "pasteNextHotkey", [&](const JsonValue& v) { settings.pasteNextHotkey = decodeJSON<Hotkey>(v); });
    readEnum(object, "mergeSeparator", settings.mergeSeparator);
    readMember(object, "excludedApps", [&](const JsonValue& v) {
        // Collected apart and moved in at the end: one bad element throws before the move, and the
        // default list stays whole. An empty array does replace the defaults, so a list the user
        // has cleared stays cleared.
        std::vector<ExcludedApp> apps;
        v.forEachElement([&](const JsonValue& element) { apps.push_back(decodeJSON<ExcludedApp>(element)); });
        settings.excludedApps = std::move(apps);
    });
    readMember(object, "isPaused", [&](const JsonValue& v) { settings.isPaused = v.asBool(); });
    readMember(object, "hasSeenWelcome", [&](const JsonValue& v) { settings.hasSeenWelcome = v.asBool(); });
    readMember(object, "findTextInPictures", [&](const JsonValue& v) { settings.findsTextInPictures = v.asBool(); });
    readMember(object, "recordMouseSelections", [&](const JsonValue& v) { settings.recordsMouseSelections = v.asBool(); });
    return settings;
}

}  // namespace vellumor

std::size_t std::hash<vellumor::UUID>::operator()(const vellumor::UUID& id) const noexcept {
    std::size_t seed = 0;
    // Multiplying at each step makes the order of the bytes count: 1 then 2 gives 133, 2 then 1
    // gives 263. Overflow wraps, as it is defined to for unsigned numbers.
    for (auto byte : id.bytes) seed = seed * 131 + byte;
    return seed;
}

std::size_t std::hash<vellumor::ExcludedApp>::operator()(const vellumor::ExcludedApp& app) const noexcept {
    // Hashes the bundle id as spelled, not the lower-cased `id()`, in line with `==`: apps that
    // differ only in case are different keys. Shifting `first` into the mix makes the roles of the
    // two strings count.
    const std::size_t first = std::hash<std::string>{}(app.bundleID);
    return first ^ (std::hash<std::string>{}(app.name) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}
