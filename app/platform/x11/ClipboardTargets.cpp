/*
 * Maps the target names a clipboard owner offers to type identifiers and back, and converts the
 * values whose form differs between the two. One static table drives both directions:
 * typesForTargets goes from targets to types, offeredTargetsForType from a type back to the
 * targets worth asking for, and targetsForWrite from items to the targets to offer. The read
 * functions walk offeredTargetsForType's list and fetch bytes through the caller's reader. Only
 * the table outlives a call, so the offered list is passed in each time.
 */
#include "app/platform/x11/ClipboardTargets.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <span>
#include <string_view>

#include <QString>

#include "app/platform/PasteboardTypes.h"

namespace vellumor::platform::ClipboardTargets {
namespace {

namespace T = PasteboardTypes;

constexpr std::string_view uriList = "text/uri-list";
constexpr std::string_view gnomeCopiedFiles = "x-special/gnome-copied-files";
constexpr std::string_view kdePasswordHint = "x-kde-passwordManagerHint";
// The concealed marker as a MIME type, the form cross-platform password managers offer.
constexpr std::string_view concealedMimeType = "application/x-nspasteboard-concealed-type";

// An empty `read` means no target is ever taken for the type; an empty `write` means an item of
// the type puts nothing on offer.
struct Translation {
    std::string_view type;
    std::vector<std::string_view> read;   // best first
    std::vector<std::string_view> write;
};

const std::vector<Translation>& translations() {
    // Static, so the row pointers the lookups below return stay valid. Links have no `read` entry
    // because a URI list is credited to files, and only after its content was looked at.
    static const std::vector<Translation> table{
        {T::string, {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"},
         {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"}},
        {T::rtf, {"text/rtf", "application/rtf", "text/richtext"}, {"text/rtf"}},
        {T::html, {"text/html"}, {"text/html"}},
        {T::fileURL, {gnomeCopiedFiles, uriList}, {uriList, gnomeCopiedFiles}},
        {T::url, {}, {"text/x-moz-url", uriList}},
        {T::png, {"image/png"}, {"image/png"}},
        {T::tiff, {"image/tiff"}, {"image/tiff"}},
        {T::jpeg, {"image/jpeg"}, {"image/jpeg"}},
        {T::heic, {"image/heic"}, {"image/heic"}},
        {T::gif, {"image/gif"}, {"image/gif"}},
        {T::webp, {"image/webp"}, {"image/webp"}},
        {T::concealed, {T::concealed, concealedMimeType, kdePasswordHint}, {}},
    };
    return table;
}

// Targets that describe the selection rather than hold content, and Qt's own image target.
constexpr std::array<std::string_view, 8> housekeeping{
    "TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "TEXT", "COMPOUND_TEXT",
    "DELETE", "application/x-qt-image"};

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for the negative values a
    // plain char can hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// MIME parameters are not case-sensitive: "text/plain;charset=UTF-8" is plain UTF-8 text too.
bool sameTarget(std::string_view offered, std::string_view known) {
    if (offered == known) return true;
    // Only text types are folded; names such as "UTF8_STRING" must match exactly.
    return known.starts_with("text/") && lower(offered) == lower(known);
}

const Translation* translationReading(std::string_view target) {
    for (const auto& t : translations())
        for (auto candidate : t.read)
            if (sameTarget(target, candidate)) return &t;
    return nullptr;
}

const Translation* translationOf(std::string_view type) {
    for (const auto& t : translations())
        if (t.type == type) return &t;
    return nullptr;
}

// Gives a view into `line`, so it lives no longer than the text behind it. Dropping '\r' lets CRLF
// and LF lists read alike.
std::string_view trimmed(std::string_view line) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    return line;
}

// The views point into `bytes`, which must outlive them. A final newline adds no empty line:
// "a\r\nb\r\n" gives "a" and "b", while blank lines in between stay as empty entries.
std::vector<std::string_view> lines(const Bytes& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto end = text.find('\n');
        out.push_back(trimmed(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return out;
}

Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Firefox's link target is UTF-16 with the URL on its first line.
Bytes utf16le(std::string_view utf8) {
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    Bytes out;
    for (QChar c : text) {
        // Low byte first and no byte order mark: "h" becomes 0x68 0x00.
        out.push_back(static_cast<std::uint8_t>(c.unicode() & 0xFF));
        out.push_back(static_cast<std::uint8_t>(c.unicode() >> 8));
    }
    return out;
}

}  // namespace

std::vector<std::string> typesForTargets(const std::vector<std::string>& offered,
                                         const TargetReader& read) {
    const auto targets = std::span(offered).first(std::min(offered.size(), maxTargets));
    std::vector<std::string> types;
    // Several targets often lead to one type; the first one fixes its place in the order.
    auto add = [&types](std::string type) {
        if (std::find(types.begin(), types.end(), type) == types.end())
            types.push_back(std::move(type));
    };
    auto isSecretHint = [&read](const std::string& target) {
        if (target != kdePasswordHint) return false;
        auto value = read(target);
        // A hint that cannot be read counts as not secret.
        return value && trimmed(std::string_view(reinterpret_cast<const char*>(value->data()),
                                                 value->size())) == "secret";
    };
    // A copy a password manager marks is never read further, not even to tell files from links.
    const bool marked = std::any_of(targets.begin(), targets.end(), [&](const std::string& target) {
        // The hint is decided by its value: the table lookup below would count it as concealed by
        // name alone. The whole list is checked before the main loop because a marker may come
        // after the URI list it has to keep from being read.
        if (target == kdePasswordHint) return isSecretHint(target);
        const Translation* t = translationReading(target);
        const std::string_view type = t ? t->type : std::string_view(target);
        return std::find(PasteboardMarkers::doNotRecord.begin(), PasteboardMarkers::doNotRecord.end(), type) !=
               PasteboardMarkers::doNotRecord.end();
    });
    for (const auto& target : targets) {
        if (std::find(housekeeping.begin(), housekeeping.end(), target) != housekeeping.end())
            continue;
        if (target == kdePasswordHint) {
            if (isSecretHint(target)) add(T::concealed);
            continue;
        }
        if (target == uriList) {
            if (marked) continue;
            auto value = read(target);
            // A list holding only web links adds no type at all.
            if (value && !fileURLsFromTarget(target, *value).empty()) add(T::fileURL);
            continue;
        }
        const Translation* t = translationReading(target);
        // The copied-files list reaches this line and counts as files by name alone, without a
        // read.
        add(t ? std::string(t->type) : target);
    }
    return types;
}

std::vector<std::string> offeredTargetsForType(const std::string& type,
                                               const std::vector<std::string>& offered) {
    std::vector<std::string> out;
    const Translation* t = translationOf(type);
    if (!t) {
        // A type without a table row is its own target name, so at most one target comes back.
        if (std::find(offered.begin(), offered.end(), type) != offered.end()) out.push_back(type);
        return out;
    }
    // The table's order is the outer loop, so preference beats the owner's order: "STRING",
    // "UTF8_STRING" on offer for text gives "UTF8_STRING", "STRING". The owner's spelling is
    // returned, since that is the name it must be asked by.
    for (auto candidate : t->read)
        for (const auto& target : offered)
            if (sameTarget(target, candidate) &&
                std::find(out.begin(), out.end(), target) == out.end())
                out.push_back(target);
    return out;
}

std::string textFromTarget(const std::string& target, const Bytes& bytes) {
    if (target != "STRING") return std::string(bytes.begin(), bytes.end());
    std::string out;
    for (std::uint8_t c : bytes) {
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else {
            // Latin-1 values equal their code points, so two bytes are enough: 0xE9 becomes 0xC3
            // 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::vector<std::string> fileURLsFromTarget(const std::string& target, const Bytes& bytes) {
    std::vector<std::string> urls;
    auto all = lines(bytes);
    std::size_t first = 0;
    // The copied-files list starts with the operation ("copy" or "cut").
    if (target == gnomeCopiedFiles && !all.empty() && !all[0].starts_with("file:")) first = 1;
    for (std::size_t i = first; i < all.size(); ++i) {
        auto line = all[i];
        // A line starting with '#' is a comment in a URI list.
        if (line.empty() || line.starts_with('#')) continue;
        // The scheme is compared without case, but the URL is kept as written. The copy made here
        // lets the result outlive `bytes`.
        if (lower(line.substr(0, 7)) == "file://") urls.emplace_back(line);
    }
    return urls;
}

std::optional<std::pair<std::string, Bytes>> readType(const std::string& type, const std::vector<std::string>& offered,
                                                      const TargetReader& read) {
    // Only a failed read moves on to the next target; an empty value counts as an answer.
    for (const auto& target : offeredTargetsForType(type, offered))
        if (auto bytes = read(target)) return std::pair{target, std::move(*bytes)};
    return std::nullopt;
}

std::optional<std::string> readText(const std::string& type, const std::vector<std::string>& offered,
                                    const TargetReader& read) {
    // The target's name is needed along with the bytes, because it decides how they are decoded.
    auto value = readType(type, offered, read);
    if (!value) return std::nullopt;
    return textFromTarget(value->first, value->second);
}

std::vector<std::string> readFileURLs(const std::vector<std::string>& offered, const TargetReader& read) {
    for (const auto& target : offeredTargetsForType(PasteboardTypes::fileURL, offered)) {
        auto bytes = read(target);
        // Unlike readType, a target that was read but lists no files is passed over too, so a
        // later one can still supply them.
        if (!bytes) continue;
        auto urls = fileURLsFromTarget(target, *bytes);
        if (!urls.empty()) return urls;
    }
    return {};
}

std::vector<PasteboardItem> targetsForWrite(const std::vector<PasteboardItem>& items) {
    std::vector<PasteboardItem> out;
    // The first item to claim a target keeps it. With a file item before a link item, the URI list
    // holds the files and the link adds only "text/x-moz-url".
    auto offer = [&out](std::string_view target, Bytes bytes) {
        for (const auto& o : out)
            if (o.type == target) return;
        out.push_back({std::string(target), std::move(bytes)});
    };
    for (const auto& item : items) {
        if (item.type == T::fileURL) {
            auto urls = fileURLsFromTarget(std::string(uriList), item.data);
            std::string list, copied = "copy";
            for (const auto& url : urls) {
                list += url + "\r\n";
                copied += "\n" + url;
            }
            offer(uriList, bytesOf(list));
            offer(gnomeCopiedFiles, bytesOf(copied));
            continue;
        }
        if (item.type == T::url) {
            std::string url(item.data.begin(), item.data.end());
            offer("text/x-moz-url", utf16le(url));
            offer(uriList, bytesOf(url + "\r\n"));
            continue;
        }
        const Translation* t = translationOf(item.type);
        if (!t) {
            offer(item.type, item.data);
            continue;
        }
        // The same bytes go out under each name. "STRING" is not among the text row's write
        // targets, as textFromTarget would take UTF-8 bytes under it for Latin-1.
        for (auto target : t->write) offer(target, item.data);
    }
    return out;
}

}  // namespace vellumor::platform::ClipboardTargets
