/*
 * Formats entries for output as either a tab-separated line or a JSON object. A line is the id, a
 * tab and the preview, whose text passes through appendLine, where control characters are escaped
 * and the length is limited. JSON takes the fields straight from the entry instead, so its text is
 * neither cut nor escaped by appendLine. Output is appended to the caller's string, so records can
 * be gathered in one buffer.
 */
#include "app/model/EntryListing.h"

#include <array>
#include <string_view>

#include "core/Json.h"
#include "core/Text.h"

namespace vellumor::EntryListing {
namespace {

// Bytes without a short form become two hex digits, high half first: 0x1b gives digits[1] and
// digits[11], so \x1b.
void appendEscaped(std::string& out, unsigned char byte) {
    static constexpr char digits[] = "0123456789abcdef";
    switch (byte) {
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\\': out += "\\\\"; return;
    default: out += {'\\', 'x', digits[byte >> 4], digits[byte & 0xF]};
    }
}

// At most `characters` characters of the text, escaped; "…" when there was more.
void appendLine(std::string& out, std::string_view text, std::size_t characters) {
    std::size_t shown = 0;
    while (!text.empty()) {
        // Checked only while text remains, so a text of exactly the limit gets no ellipsis. An
        // escape counts as one character, though it prints as two or four.
        if (shown == characters) {
            out += "…";
            return;
        }
        const std::size_t length = Text::sequenceLength(text);
        const auto lead = static_cast<unsigned char>(text.front());
        // A length of 0 has to take this branch: removing one byte moves the loop on, where
        // removing a zero-length sequence would never end. The backslash is escaped too, so a
        // literal \n in the text differs from a line break.
        if (length == 0 || lead < 0x20 || lead == 0x7F || lead == '\\') {
            appendEscaped(out, lead);
            text.remove_prefix(1);
        } else {
            out += text.substr(0, length);
            text.remove_prefix(length);
        }
        ++shown;
    }
}

std::string pictureLabel(const ClipItem& item) {
    if (!item.image) return "[picture]";
    return "[picture " + std::to_string(item.image->width) + "x" + std::to_string(item.image->height) + "]";
}

// Keys are written in alphabetical order, in the nested image object as well; a new key belongs in
// its place. Fields the entry lacks are left out, not written as null.
void appendJSON(std::string& out, const ClipItem& item) {
    JsonWriter writer(false);
    writer.beginObject();
    writer.key("copiedAt");
    writer.date(item.copiedAt);
    writer.key("createdAt");
    writer.date(item.createdAt);
    if (item.kind == ClipKind::file) {
        writer.key("files");
        writer.stringArray(std::vector<std::string>(item.filePaths.begin(), item.filePaths.end()));
    }
    writer.key("id");
    writer.uuid(item.id);
    if (item.image) {
        writer.key("image");
        writer.beginObject();
        writer.key("bytes");
        writer.number(item.image->byteCount);
        writer.key("height");
        writer.number(item.image->height);
        writer.key("width");
        writer.number(item.image->width);
        writer.endObject();
    }
    writer.key("kind");
    writer.string(rawValue(item.kind));
    writer.key("pinned");
    writer.boolean(item.isPinned);
    if (item.recognizedText) {
        writer.key("recognizedText");
        writer.string(*item.recognizedText);
    }
    if (item.sourceAppName) {
        writer.key("source");
        writer.string(*item.sourceAppName);
    }
    if (item.sourceBundleID) {
        writer.key("sourceID");
        writer.string(*item.sourceBundleID);
    }
    if (item.kind == ClipKind::text || item.kind == ClipKind::link) {
        writer.key("text");
        writer.string(item.text);
    }
    writer.endObject();
    out += writer.take();
}

}  // namespace

std::string preview(const ClipItem& item) {
    std::string out;
    switch (item.kind) {
    case ClipKind::text:
    case ClipKind::link: appendLine(out, item.text, previewCharacters); break;
    case ClipKind::file: appendLine(out, item.plainText().value_or(""), previewCharacters); break;
    case ClipKind::image:
        out = pictureLabel(item);
        // Its words, where some were read: a launcher then finds the picture by them.
        if (const std::string_view words = item.recognizedText ? Text::trimmed(*item.recognizedText) : ""; !words.empty()) {
            // The limit applies to the words alone; the label and this space come on top of it.
            out.push_back(' ');
            appendLine(out, words, previewCharacters);
        }
        break;
    }
    return out;
}

void append(std::string& out, const ClipItem& item, CommandProtocol::Format format) {
    using CommandProtocol::Format;
    if (format == Format::json) {
        appendJSON(out, item);
        out.push_back('\n');
        return;
    }
    out += item.id.string();
    out.push_back('\t');
    out += preview(item);
    // Neither terminator can occur inside the preview, since appendLine escapes both bytes, so a
    // reader can split on it.
    out.push_back(format == Format::null ? '\0' : '\n');
}

}  // namespace vellumor::EntryListing
