/*
 * Turns a clipboard entry into the short strings that a list row and a detailed view display, with
 * nothing kept between calls. A row's second line comes from subtitle, which asks recognizedMatch
 * first and joins its usual parts only when no word of the query turns up in a picture's text.
 * Optional results mean there is nothing to show, so callers must check them. Lengths are counted
 * in characters while cuts are made at byte offsets, and the two must not be mixed.
 */
#include "app/panel/RowText.h"

#include <algorithm>
#include <vector>

#include "app/shared/PlainText.h"
#include "core/Classifier.h"
#include "core/Formatting.h"
#include "core/Hotkey.h"
#include "core/Search.h"
#include "core/Text.h"

namespace vellumor::RowText {

namespace {

// How much of a picture's text a row shows around a match, in characters: whole words
// before it up to `matchLead`, and about as much in all as the row's second line holds.
constexpr std::size_t matchLead = 14;
constexpr std::size_t matchLength = 40;

// A half-open byte range with its length in characters. The bytes slice the text and the
// characters measure room in the row; they differ as soon as a character takes several bytes.
struct Word {
    std::size_t begin = 0;  // bytes into the text
    std::size_t end = 0;
    std::size_t characters = 0;
};

// The runs of characters between white space.
std::vector<Word> words(std::string_view text) {
    std::vector<Word> found;
    bool inWord = false;
    Text::forEachCharacter(text, [&](std::string_view character) {
        if (Text::isWhiteSpace(character)) {
            inWord = false;
            return true;
        }
        // The offset comes from pointer subtraction, so it holds only while each character is a
        // view into the same text.
        const auto at = static_cast<std::size_t>(character.data() - text.data());
        if (!inWord) found.push_back({at, at, 0});
        inWord = true;
        // The end moves with each character, so the last word is complete even when no white space
        // follows it.
        found.back().end = at + character.size();
        ++found.back().characters;
        return true;
    });
    return found;
}

}  // namespace

// Trailing slashes go first, so "/a/docs/" gives "docs". The size check keeps one character, which
// leaves "/" as its own name, and a path without a slash comes back whole.
std::string fileName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string title(const ClipItem& item, const Strings& strings) {
    switch (item.kind) {
    case ClipKind::text:
    case ClipKind::link: return TextPreview::singleLine(item.text, titleLength);
    case ClipKind::image: {
        std::string title(strings[S::kindImage]);
        if (item.image) {
            title += ' ';
            title += std::to_string(item.image->width);
            title += " × ";
            title += std::to_string(item.image->height);
        }
        return title;
    }
    case ClipKind::file: {
        // This check must stay ahead of the front() calls, which are undefined on an empty list.
        if (item.filePaths.empty()) return {};
        if (item.filePaths.size() == 1) return fileName(item.filePaths.front());
        // Three paths give the first name and "+ 2". The name is isolated so that right-to-left
        // letters in it can't reorder the count.
        return PlainText::isolated(fileName(item.filePaths.front())) + " + " +
               std::to_string(item.filePaths.size() - 1);
    }
    }
    return {};
}

// Finds the first word that contains any one of the query's tokens, then builds an excerpt around
// it. A token that would only match across a space is not found, and subtitle then falls back to
// its usual parts.
std::optional<std::string> recognizedMatch(const ClipItem& item, std::string_view query) {
    if (item.kind != ClipKind::image || !item.recognizedText) return std::nullopt;
    const std::vector<std::string> tokens = SearchIndex::tokens(query);
    if (tokens.empty()) return std::nullopt;
    // The search reads no further either.
    const std::string_view text =
        Text::prefix(*item.recognizedText, static_cast<std::size_t>(Limits::searchPrefixLength));
    const std::vector<Word> all = words(text);
    // Folded word by word, so that what is found maps back onto the words as read.
    const auto matched = std::find_if(all.begin(), all.end(), [&](const Word& word) {
        const std::string folded = SearchIndex::fold(text.substr(word.begin, word.end - word.begin));
        return std::any_of(tokens.begin(), tokens.end(),
                           [&](const std::string& token) { return folded.find(token) != std::string::npos; });
    });
    if (matched == all.end()) return std::nullopt;
    // Whole words on either side: a few before the match, then as many as fit.
    auto first = matched;
    // Steps back while the earlier word and its space still fit in matchLead. With "Please click"
    // before the match, lead goes 0, 6, 13; any further word costs at least 2 and would pass 14,
    // so the loop stops.
    for (std::size_t lead = 0; first != all.begin() && lead + std::prev(first)->characters + 1 <= matchLead;) {
        --first;
        lead += first->characters + 1;
    }
    std::string excerpt = first == all.begin() ? "" : "…";
    // The opening "…" takes one of the 40 characters. The one added after a later word is not
    // counted, so such an excerpt can reach 41.
    std::size_t used = excerpt.empty() ? 0 : 1;
    for (auto word = first; word != all.end(); ++word) {
        const std::string_view part = text.substr(word->begin, word->end - word->begin);
        const std::size_t gap = word == first ? 0 : 1;
        // In "Please click Save to keep your changes before closing" with "Save" matched, used
        // reaches 38 after "changes"; "before" would make it 45, so the row ends in "changes…".
        // The subtractions below can't wrap: words ahead of the match leave used at 14 at most, so
        // a matched word gets at least 25 characters.
        if (used + gap + word->characters > matchLength) {
            // A matched word too long for the row is cut inside; any later word is left out.
            if (word != matched) excerpt += "…";
            else if (gap) excerpt += ' ' + TextPreview::singleLine(part, static_cast<std::int64_t>(matchLength - used - 1));
            else excerpt += TextPreview::singleLine(part, static_cast<std::int64_t>(matchLength - used));
            break;
        }
        if (gap) excerpt += ' ';
        excerpt += part;
        used += gap + word->characters;
    }
    return PlainText::isolated(excerpt);
}

std::string subtitle(const ClipItem& item, Date now, const Strings& strings, const Calendar& calendar,
                     std::string_view query) {
    // A match replaces the whole line, including the age.
    if (auto match = recognizedMatch(item, query)) return std::move(*match);
    std::vector<std::string> parts;
    if (item.kind == ClipKind::file && item.filePaths.size() > 1)
        parts.push_back(strings.format(S::kindFiles, {static_cast<std::int64_t>(item.filePaths.size())}));
    // The host and the application's name are not ours: each is isolated, so that neither
    // reorders the age after it.
    if (item.kind == ClipKind::link) {
        const auto host = LinkDetector::displayHost(item.text);
        // Text with no host to display falls back to the word for a link.
        parts.push_back(host ? PlainText::isolated(*host) : std::string(strings[S::kindLink]));
    }
    if (item.sourceAppName && !item.sourceAppName->empty()) parts.push_back(PlainText::isolated(*item.sourceAppName));
    parts.push_back(RelativeTime::short_(item.copiedAt, now, strings.language, calendar));

    std::string joined;
    for (const std::string& part : parts) {
        // Empty parts are skipped so that no separator stands alone or doubled.
        if (part.empty()) continue;
        if (!joined.empty()) joined += " · ";
        joined += part;
    }
    return joined;
}

std::optional<std::string> badge(std::size_t row, Platform platform) {
    // Rows count from 0 and digits from 1: row 0 gets 1, row 8 gets 9, and row 9 gets none. The
    // limit also keeps the number to a single digit.
    if (row >= badgedRows) return std::nullopt;
    const Hotkey keys{KeyCode::ofDigit(static_cast<int>(row) + 1), {Hotkey::Modifiers::command}};
    return displayString(keys, platform, CommandKey::control);
}

std::string accessibilityLabel(const ClipItem& item, Date now, const Strings& strings, const Calendar& calendar) {
    return strings.format(S::rowA11y, {title(item, strings),
                                       RelativeTime::short_(item.copiedAt, now, strings.language, calendar)});
}

}  // namespace vellumor::RowText

namespace vellumor::PreviewText {

std::string shown(std::string_view text) {
    // Counting to one past the limit is enough to tell a text of exactly 6,000 characters,
    // returned whole, from a longer one.
    if (Text::characterCount(text, maxCharacters + 1) <= maxCharacters) return std::string(text);
    return std::string(Text::prefix(text, maxCharacters)) + "…";
}

std::optional<std::string> detail(const ClipItem& item, const Strings& strings) {
    switch (item.kind) {
    case ClipKind::text: {
        const TextPreview::Stats stats = TextPreview::stats(item.text);
        return strings.format(S::statsLine, {stats.characters, stats.words, stats.lines});
    }
    case ClipKind::link: return std::string(strings[S::kindLink]);
    case ClipKind::image:
        // Without this check the size would be read from an empty optional.
        if (!item.image) return std::nullopt;
        return strings.format(S::imageInfo, {std::to_string(item.image->width), std::to_string(item.image->height),
                                             ByteFormat::string(item.image->byteCount, strings.language)});
    case ClipKind::file:
        if (item.filePaths.size() == 1) return std::string(strings[S::kindFile]);
        return strings.format(S::kindFiles, {static_cast<std::int64_t>(item.filePaths.size())});
    }
    return std::nullopt;
}

std::optional<std::string> recognizedText(const ClipItem& item) {
    if (item.kind != ClipKind::image || !item.recognizedText) return std::nullopt;
    const std::string_view words = Text::trimmed(*item.recognizedText);
    // Text made only of white space counts as nothing read.
    if (words.empty()) return std::nullopt;
    return shown(words);
}

std::string link(const ClipItem& item) { return std::string(Text::trimmed(item.text)); }

std::string folder(std::string_view path, std::string_view home) {
    std::string_view trimmedPath = path;
    while (trimmedPath.size() > 1 && trimmedPath.back() == '/') trimmedPath.remove_suffix(1);
    // A bare name has no folder and gives an empty string, while "/a.txt" gives "/".
    const std::size_t slash = trimmedPath.rfind('/');
    std::string parent = slash == std::string_view::npos ? std::string()
                         : slash == 0                    ? std::string("/")
                                                         : std::string(trimmedPath.substr(0, slash));
    while (home.size() > 1 && home.back() == '/') home.remove_suffix(1);
    // The home folder must match up to a slash or the end: with home "/home/u", "/home/u/docs"
    // becomes "~/docs" but "/home/user2" stays. A home of "/" is skipped, or the root folder
    // itself would read "~".
    if (!home.empty() && home != "/" &&
        (parent == home || (parent.size() > home.size() && parent.compare(0, home.size(), home) == 0 &&
                            parent[home.size()] == '/')))
        parent.replace(0, home.size(), 1, '~');
    return parent;
}

std::optional<std::string> moreFiles(std::size_t pathCount) {
    // 50 paths give none and 53 give "+ 3".
    if (pathCount <= maxFileRows) return std::nullopt;
    return "+ " + std::to_string(pathCount - maxFileRows);
}

}  // namespace vellumor::PreviewText
