/*
 * Works out which MIME types an entry can be given in and produces the data for one of them. The
 * list follows from the entry's kind; a loosely written name is first matched to that list, and
 * the exact name that results is what fetches the data. Both lookups call types again, so a type
 * added there also needs its own branch in content, or it falls through to plain text.
 */
#include "app/model/EntryContent.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "core/Classifier.h"
#include "core/Text.h"

namespace vellumor::EntryContent {
namespace {

constexpr std::string_view plainText = "text/plain;charset=utf-8";
constexpr std::string_view uriList = "text/uri-list";
constexpr std::string_view png = "image/png";
constexpr std::string_view html = "text/html";
constexpr std::string_view rtf = "text/rtf";

// Other names programs use for the same types, lower case and without spaces.
struct Alias {
    std::string_view name;
    std::string_view type;
};
constexpr std::array aliases{
    Alias{"text/plain", plainText},  Alias{"text/plain;charset=utf8", plainText}, Alias{"utf8_string", plainText},
    Alias{"text", plainText},        Alias{"string", plainText},                  Alias{"application/rtf", rtf},
    Alias{"text/richtext", rtf},
};

// Lower-cases the name and drops spaces before looking for an alias, so "Text/Plain; charset=UTF8"
// becomes "text/plain;charset=utf8" and then the utf-8 form. A name without an alias comes back in
// its cleaned form, for typeFor to accept or refuse.
std::string normalised(std::string_view name) {
    std::string out;
    // The cast to unsigned char matters: tolower is undefined for negative values, which bytes
    // above 0x7F can be.
    for (const char c : name)
        if (c != ' ') out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    for (const Alias& alias : aliases)
        if (out == alias.name) return std::string(alias.type);
    return out;
}

std::string uris(const ClipItem& item) {
    std::string out;
    // The text/uri-list format ends its lines with CRLF, the last one included.
    for (const std::string& path : item.filePaths) out += FileURL::fromPath(path) + "\r\n";
    return out;
}

std::optional<Content> bytes(std::optional<std::vector<std::uint8_t>> data) {
    if (!data) return std::nullopt;
    return std::string(data->begin(), data->end());
}

}  // namespace

std::vector<std::string> types(const ClipItem& item) {
    std::vector<std::string> out;
    switch (item.kind) {
    case ClipKind::text:
    case ClipKind::link:
        out.emplace_back(plainText);
        if (item.kind == ClipKind::link) out.emplace_back(uriList);
        for (const std::string& type : item.richTypes) {
            if (type == RichType::html) out.emplace_back(html);
            if (type == RichType::rtf) out.emplace_back(rtf);
        }
        break;
    case ClipKind::image: out.emplace_back(png); break;
    case ClipKind::file:
        // The order differs from text: typeFor answers an empty name with the first type, so files
        // default to their URIs.
        out.emplace_back(uriList);
        out.emplace_back(plainText);
        break;
    }
    return out;
}

std::optional<std::string> typeFor(const ClipItem& item, std::string_view asked) {
    const std::vector<std::string> offered = types(item);
    if (asked.empty()) return offered.front();
    const std::string wanted = normalised(asked);
    if (std::find(offered.begin(), offered.end(), wanted) == offered.end()) return std::nullopt;
    return wanted;
}

std::optional<Content> content(const ClipItem& item, const HistoryEngine& engine, std::string_view type) {
    const auto offered = types(item);
    // The comparison is exact and knows no aliases: "text/plain" gives nothing here, so names go
    // through typeFor first.
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) return std::nullopt;
    if (type == png) {
        auto path = engine.imageURL(item);
        if (!path) return std::nullopt;
        return Content(std::move(*path));
    }
    if (type == html) return bytes(engine.richData(item, RichType::html));
    if (type == rtf) return bytes(engine.richData(item, RichType::rtf));
    if (type == uriList) {
        // Trimmed so that white space copied around the link stays out of the URI line; the plain
        // text form keeps it.
        if (item.kind == ClipKind::link) return Content(std::string(Text::trimmed(item.text)) + "\r\n");
        return Content(uris(item));
    }
    // Plain text: the text byte for byte, or the paths one per line.
    if (item.kind == ClipKind::file) return Content(*item.plainText() + "\n");
    return Content(item.text);
}

}  // namespace vellumor::EntryContent
