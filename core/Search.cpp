#include "core/Search.h"

#include "core/Text.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <unordered_set>
#include <utility>

#if defined(__x86_64__) || defined(__SSE2__)
#include <immintrin.h>
#define VELLUMOR_SEARCH_SSE2 1
#endif

namespace vellumor {

namespace {

constexpr std::array<std::string_view, allClipFilters.size()> filterCodes{"all",   "pinned", "text",
                                                                          "links", "images", "files"};

constexpr std::size_t loosePrefixLength = 300;
constexpr std::size_t prefetchDistance = 8;
constexpr std::size_t npos = std::string_view::npos;

bool isASCII(unsigned char byte) { return byte < 0x80; }

bool isASCIIWhiteSpace(unsigned char byte) { return byte == ' ' || (byte >= '\t' && byte <= '\r'); }

bool isASCIILetterOrDigit(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');
}

bool isLetterOrNumber(UChar32 scalar) {
    return u_hasBinaryProperty(scalar, UCHAR_ALPHABETIC) ||
           u_getIntPropertyValue(scalar, UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool extendsCharacter(UChar32 scalar) {
    const auto kind = u_getIntPropertyValue(scalar, UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_SPACING_MARK || kind == U_GCB_ZWJ;
}

UChar32 firstScalar(std::string_view text, std::size_t offset) {
    UChar32 scalar = 0;
    U8_NEXT(text.data(), offset, text.size(), scalar);
    return scalar;
}

// End of the run of ASCII bytes that starts at `i`.
std::size_t asciiRunEnd(std::string_view text, std::size_t i) {
    const std::size_t n = text.size();
    while (i + 8 <= n) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + i, 8);
        const std::uint64_t high = word & 0x8080808080808080ULL;
        if (high != 0) {
            return i + static_cast<std::size_t>(__builtin_ctzll(high) / 8);
        }
        i += 8;
    }
    while (i < n && isASCII(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    return i;
}

bool isAllASCII(std::string_view text) { return asciiRunEnd(text, 0) == text.size(); }

void appendLowerASCII(std::string& out, std::string_view ascii) {
    const std::size_t start = out.size();
    out.resize(start + ascii.size());
    char* target = out.data() + start;
    for (std::size_t i = 0; i < ascii.size(); ++i) {
        const auto byte = static_cast<unsigned char>(ascii[i]);
        target[i] = static_cast<char>(byte + ((static_cast<unsigned>(byte - 'A') < 26u) << 5));
    }
}

// Compatibility decomposition, marks removed, then case folding with compatibility
// composition; the result is in one normal form, so canonically equivalent inputs
// fold to the same bytes.
void appendFoldedUnicode(std::string& out, std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    static const icu::Normalizer2* decompose = icu::Normalizer2::getNFKDInstance(status);
    static const icu::Normalizer2* caseFold = icu::Normalizer2::getNFKCCasefoldInstance(status);
    if (decompose == nullptr || caseFold == nullptr) {
        throw std::runtime_error("Unicode normalisation data is missing");
    }
    // The buffers are kept per thread: folding runs for every new entry.
    thread_local icu::UnicodeString source;
    thread_local icu::UnicodeString decomposed;
    thread_local icu::UnicodeString folded;
    const auto capacity = static_cast<std::int32_t>(text.size() + 1);  // UTF-16 is never longer
    std::int32_t length = 0;
    u_strFromUTF8WithSub(source.getBuffer(capacity), capacity, &length, text.data(),
                         static_cast<std::int32_t>(text.size()), 0xFFFD, nullptr, &status);
    source.releaseBuffer(U_SUCCESS(status) ? length : 0);
    decompose->normalize(source, decomposed, status);
    // Drop the non-spacing marks in place.
    const std::int32_t decomposedLength = decomposed.length();
    char16_t* units = decomposed.getBuffer(std::max(decomposedLength, 1));
    std::int32_t kept = 0;
    for (std::int32_t i = 0; i < decomposedLength;) {
        const std::int32_t start = i;
        UChar32 scalar = 0;
        U16_NEXT(units, i, decomposedLength, scalar);
        if (u_charType(scalar) != U_NON_SPACING_MARK) {
            for (std::int32_t unit = start; unit < i; ++unit) {
                units[kept++] = units[unit];
            }
        }
    }
    decomposed.releaseBuffer(kept);
    caseFold->normalize(decomposed, folded, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("Unicode normalisation failed");
    }
    folded.toUTF8String(out);
}

icu::BreakIterator& threadCharacterBreaks() {
    thread_local std::unique_ptr<icu::BreakIterator> breaks = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) {
            throw std::runtime_error("Unicode character break data is missing");
        }
        return made;
    }();
    return *breaks;
}

// The thread's character break iterator bound to one UTF-8 text; one at a time per thread.
class CharacterBreaks {
public:
    explicit CharacterBreaks(std::string_view text) : breaks_(threadCharacterBreaks()) {
        UErrorCode status = U_ZERO_ERROR;
        utext_openUTF8(&text_, text.data(), static_cast<std::int64_t>(text.size()), &status);
        breaks_.setText(&text_, status);
    }
    ~CharacterBreaks() { utext_close(&text_); }
    CharacterBreaks(const CharacterBreaks&) = delete;
    CharacterBreaks& operator=(const CharacterBreaks&) = delete;

    icu::BreakIterator* operator->() { return &breaks_; }

private:
    icu::BreakIterator& breaks_;
    UText text_ = UTEXT_INITIALIZER;
};

// Whether a character (given by its bytes) keeps ASCII letters matchable byte by byte:
// a lone ASCII byte, CR LF, or a character without ASCII bytes.
bool isSimpleCharacter(std::string_view character) {
    if (isASCII(static_cast<unsigned char>(character.front()))) {
        return character.size() == 1 || character == "\r\n";
    }
    return std::none_of(character.begin(), character.end(),
                        [](char byte) { return isASCII(static_cast<unsigned char>(byte)); });
}

// The byte length of the first `limit` characters of the text. When `simple` is given it
// tells whether every one of those characters is simple (see isSimpleCharacter).
std::size_t characterPrefixLength(std::string_view text, std::size_t limit, bool* simple = nullptr) {
    std::size_t count = 0;
    std::size_t length = 0;
    bool allSimple = true;
    if (limit > 0) {
        Text::forEachCharacter(text, [&](std::string_view character) {
            allSimple = allSimple && isSimpleCharacter(character);
            length += character.size();
            return ++count < limit;
        });
    }
    if (simple != nullptr) {
        *simple = allSimple;
    }
    return length;
}

std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') {
        path.remove_suffix(1);
    }
    if (path == "/") {
        return path;
    }
    const std::size_t slash = path.rfind('/');
    return slash == npos ? path : path.substr(slash + 1);
}

#ifdef VELLUMOR_SEARCH_SSE2
// Candidates are the starts where the needle's first, middle and last bytes all match,
// found 32 (AVX2) or 16 (SSE2) at a time; only candidates are compared in full. The
// block that reaches the end of the haystack is loaded overlapping the one before it, with
// the starts already examined masked off, so short entries need no byte-by-byte tail.
// Both need a haystack of at least one block plus the needle's length less one.

// The first full match among the candidate starts base + bit, or npos.
inline std::size_t firstMatch(const char* h, std::size_t base, std::uint32_t mask, std::string_view needle) {
    for (; mask != 0; mask &= mask - 1) {
        const std::size_t at = base + static_cast<std::size_t>(__builtin_ctz(mask));
        if (std::memcmp(h + at, needle.data(), needle.size()) == 0) {
            return at;
        }
    }
    return npos;
}

__attribute__((target("avx2"))) std::size_t findAVX2(const char* h, std::size_t last, std::string_view needle,
                                                     std::size_t i) {
    const std::size_t middle = needle.size() / 2;
    const std::size_t end = needle.size() - 1;
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i centre = _mm256_set1_epi8(needle[middle]);
    const __m256i final = _mm256_set1_epi8(needle[end]);
    for (;; i += 32) {
        const std::size_t base = i + 31 <= last ? i : last - 31;
        if (i > last) {
            return npos;
        }
        const char* p = h + base;
        const __m256i a = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), first);
        const __m256i b = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + middle)), centre);
        const __m256i c = _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + end)), final);
        const auto mask = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_and_si256(_mm256_and_si256(a, b), c)));
        if (const std::size_t at = firstMatch(h, base, mask & (~std::uint32_t{0} << (i - base)), needle); at != npos) {
            return at;
        }
        if (base != i) {
            return npos;
        }
    }
}

std::size_t findSSE2(const char* h, std::size_t last, std::string_view needle, std::size_t i) {
    const std::size_t middle = needle.size() / 2;
    const std::size_t end = needle.size() - 1;
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i centre = _mm_set1_epi8(needle[middle]);
    const __m128i final = _mm_set1_epi8(needle[end]);
    for (;; i += 16) {
        const std::size_t base = i + 15 <= last ? i : last - 15;
        if (i > last) {
            return npos;
        }
        const char* p = h + base;
        const __m128i a = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), first);
        const __m128i b = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + middle)), centre);
        const __m128i c = _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + end)), final);
        const auto mask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(a, b), c)));
        if (const std::size_t at = firstMatch(h, base, mask & (~std::uint32_t{0} << (i - base)), needle); at != npos) {
            return at;
        }
        if (base != i) {
            return npos;
        }
    }
}

const bool hasAVX2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Forward search for `needle` in `haystack` from `from`: the byte offset of the first
// occurrence, or npos.
std::size_t findBytes(std::string_view haystack, std::string_view needle, std::size_t from) {
    const std::size_t n = haystack.size();
    const std::size_t m = needle.size();
    if (from > n || m > n - from) {
        return npos;
    }
    if (m == 0) {
        return from;
    }
    const char* h = haystack.data();
    if (m == 1) {
        const void* hit = std::memchr(h + from, needle[0], n - from);
        return hit == nullptr ? npos : static_cast<std::size_t>(static_cast<const char*>(hit) - h);
    }
    const std::size_t last = n - m;  // the last possible start
#ifdef VELLUMOR_SEARCH_SSE2
    if (hasAVX2 && last >= 31) {
        return findAVX2(h, last, needle, from);
    }
    if (last >= 15) {
        return findSSE2(h, last, needle, from);
    }
#endif
    for (std::size_t i = from; i <= last; ++i) {
        if (h[i] == needle[0] && h[i + m - 1] == needle[m - 1] && std::memcmp(h + i, needle.data(), m) == 0) {
            return i;
        }
    }
    return npos;
}

// Whether everything before `offset` is white space, so that a match there begins at the
// first character that is not white space.
bool onlyWhiteSpaceBefore(std::string_view text, std::size_t offset) {
    bool afterWhiteSpace = false;
    for (std::size_t i = 0; i < offset;) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (isASCII(byte)) {
            if (!isASCIIWhiteSpace(byte)) {
                return false;
            }
            ++i;
            afterWhiteSpace = true;
            continue;
        }
        UChar32 scalar = 0;
        U8_NEXT(text.data(), i, offset, scalar);
        if (Text::isWhiteSpace(static_cast<char32_t>(scalar))) {
            afterWhiteSpace = true;
        } else if (!(afterWhiteSpace && extendsCharacter(scalar))) {
            return false;
        }
    }
    return true;
}

// Whether an occurrence at `offset` begins a word: at the start, or after a character
// that is neither a letter nor a number.
bool isWordStart(std::string_view text, std::size_t offset) {
    if (offset == 0) {
        return true;
    }
    const auto before = static_cast<unsigned char>(text[offset - 1]);
    // An ASCII byte after another ASCII byte (or at the start) is a character of its own,
    // or the LF of CR LF, which is no letter either way.
    if (isASCII(before) && (offset == 1 || isASCII(static_cast<unsigned char>(text[offset - 2])))) {
        return !isASCIILetterOrDigit(before);
    }
    CharacterBreaks breaks(text);
    const std::int32_t start = breaks->preceding(static_cast<std::int32_t>(offset));
    return !isLetterOrNumber(firstScalar(text, static_cast<std::size_t>(std::max(start, 0))));
}

// UUID's own comparison goes through memcmp; two words are cheaper on every item.
bool sameID(const UUID& a, const UUID& b) {
    std::uint64_t x[2];
    std::uint64_t y[2];
    std::memcpy(x, a.bytes.data(), 16);
    std::memcpy(y, b.bytes.data(), 16);
    return ((x[0] ^ y[0]) | (x[1] ^ y[1])) == 0;
}

struct Query {
    std::vector<std::string> tokens;
    bool loose = false;  // a single token of at least three characters
    bool looseTokenIsASCII = false;
    std::vector<std::string_view> looseCharacters;
};

Query makeQuery(std::string_view text) {
    Query query;
    query.tokens = SearchIndex::tokens(text);
    if (query.tokens.size() != 1) {
        return query;
    }
    const std::string& token = query.tokens.front();
    query.looseTokenIsASCII = isAllASCII(token);
    query.looseCharacters = Text::characters(token);
    query.loose = query.looseCharacters.size() >= 3;
    return query;
}

// The token's characters in order, not necessarily adjacent, within the entry's first
// 300 characters.
using EntryView = detail::SearchEntryView;

EntryView viewOf(const SearchIndex::Entry& entry) {
    return {entry.primary, entry.secondary, entry.looseWindow, entry.looseWindowIsSimple};
}

bool looseMatch(const EntryView& entry, const Query& query) {
    const std::string_view window(entry.primary.data(), entry.looseWindow);
    const std::string& token = query.tokens.front();
    if (query.looseTokenIsASCII && entry.looseWindowIsSimple) {
        std::size_t at = 0;
        for (const char wanted : token) {
            const void* hit = std::memchr(window.data() + at, wanted, window.size() - at);
            if (hit == nullptr) {
                return false;
            }
            at = static_cast<std::size_t>(static_cast<const char*>(hit) - window.data()) + 1;
        }
        return true;
    }
    const std::vector<std::string_view>& tokenCharacters = query.looseCharacters;
    std::size_t matched = 0;
    // The walk stops early only once every character of the token is found.
    return !Text::forEachCharacter(window, [&](std::string_view character) {
        return !(character == tokenCharacters[matched] && ++matched == tokenCharacters.size());
    });
}

// The token's points, doubled so that the loose match's half point is a whole number.
int tokenPoints(const EntryView& entry, const std::string& token, const Query& query) {
    const std::string_view primary = entry.primary;
    std::size_t at = findBytes(primary, token, 0);
    if (at != npos) {
        if (onlyWhiteSpaceBefore(primary, at)) {
            return 8;
        }
        for (; at != npos; at = findBytes(primary, token, at + token.size())) {
            if (isWordStart(primary, at)) {
                return 6;
            }
        }
        return 4;
    }
    if (findBytes(entry.secondary, token, 0) != npos) {
        return 2;
    }
    if (query.loose && looseMatch(entry, query)) {
        return 1;
    }
    return 0;
}

}  // namespace

std::string_view rawValue(ClipFilter filter) { return filterCodes[static_cast<std::size_t>(filter)]; }

template <> std::optional<ClipFilter> fromRawValue<ClipFilter>(std::string_view raw) {
    for (const ClipFilter filter : allClipFilters) {
        if (rawValue(filter) == raw) {
            return filter;
        }
    }
    return std::nullopt;
}

S titleKey(ClipFilter filter) {
    static constexpr std::array<S, allClipFilters.size()> keys{S::filterAll,   S::filterPinned, S::filterText,
                                                                S::filterLinks, S::filterImages, S::filterFiles};
    return keys[static_cast<std::size_t>(filter)];
}

bool matches(ClipFilter filter, const ClipItem& item) {
    switch (filter) {
    case ClipFilter::all: return true;
    case ClipFilter::pinned: return item.isPinned;
    case ClipFilter::text: return item.kind == ClipKind::text;
    case ClipFilter::links: return item.kind == ClipKind::link;
    case ClipFilter::images: return item.kind == ClipKind::image;
    case ClipFilter::files: return item.kind == ClipKind::file;
    }
    return false;
}

std::size_t SearchIndex::IDHash::operator()(const UUID& id) const noexcept {
    // Identifiers are random, so any eight of their bytes spread well.
    std::uint64_t value;
    std::memcpy(&value, id.bytes.data() + 8, sizeof value);
    return static_cast<std::size_t>(value);
}

SearchIndex::SearchIndex(const std::vector<ClipItem>& items) { update(items); }

SearchIndex::SearchIndex(const SearchIndex& other) : entries_(other.entries_), orderIDs_(other.orderIDs_) {
    // The order must point into this copy's own entries.
    orderViews_.reserve(orderIDs_.size());
    for (const UUID& id : orderIDs_) {
        orderViews_.push_back(viewOf(entries_.at(id)));
    }
}

SearchIndex& SearchIndex::operator=(const SearchIndex& other) {
    if (this != &other) {
        SearchIndex copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::string SearchIndex::fold(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t asciiEnd = asciiRunEnd(text, i);
        if (asciiEnd == text.size()) {
            appendLowerASCII(out, text.substr(i));
            break;
        }
        // The ASCII character before a non-ASCII run goes with it, for a combining mark
        // that may follow it. A later ASCII byte always starts a new normalisation segment;
        // the segment ends at the first of at least 16 ASCII bytes in a row.
        const std::size_t segmentStart = asciiEnd > i ? asciiEnd - 1 : asciiEnd;
        appendLowerASCII(out, text.substr(i, segmentStart - i));
        std::size_t segmentEnd = asciiEnd;
        while (segmentEnd < text.size()) {
            while (segmentEnd < text.size() && !isASCII(static_cast<unsigned char>(text[segmentEnd]))) {
                ++segmentEnd;
            }
            const std::size_t runEnd = asciiRunEnd(text, segmentEnd);
            if (runEnd - segmentEnd >= 16 || runEnd == text.size()) {
                break;
            }
            segmentEnd = runEnd;
        }
        appendFoldedUnicode(out, text.substr(segmentStart, segmentEnd - segmentStart));
        i = segmentEnd;
    }
    return out;
}

std::vector<std::string> SearchIndex::tokens(std::string_view query) {
    const std::string folded = fold(query);
    std::vector<std::string> result;
    std::string current;
    const auto finish = [&] {
        if (!current.empty()) {
            result.push_back(std::move(current));
            current.clear();
        }
    };
    if (isAllASCII(folded)) {
        for (const char byte : folded) {
            if (isASCIIWhiteSpace(static_cast<unsigned char>(byte))) {
                finish();
            } else {
                current.push_back(byte);
            }
        }
    } else {
        for (const std::string_view character : Text::characters(folded)) {
            if (Text::isWhiteSpace(character)) {
                finish();
            } else {
                current.append(character);
            }
        }
    }
    finish();
    return result;
}

namespace {

std::string foldedPrefix(std::string_view text) {
    // The prefix can hold no more characters than bytes.
    const auto limit = static_cast<std::size_t>(Limits::searchPrefixLength);
    return SearchIndex::fold(text.size() <= limit ? text : Text::prefix(text, limit));
}

}  // namespace

SearchIndex::Entry SearchIndex::entry(const ClipItem& item) {
    Entry entry;
    switch (item.kind) {
    case ClipKind::text:
    case ClipKind::link: entry.primary = foldedPrefix(item.text); break;
    case ClipKind::file: {
        std::string source;
        for (const std::string& path : item.filePaths) {
            source.append(lastPathComponent(path)).push_back('\n');
        }
        for (const std::string& path : item.filePaths) {
            source.append(path).push_back('\n');
        }
        if (!source.empty()) {
            source.pop_back();
        }
        entry.primary = fold(source);
        break;
    }
    case ClipKind::image:
        // The words read in the picture are searched as the body of a text entry is.
        if (item.recognizedText) entry.primary = foldedPrefix(*item.recognizedText);
        break;
    }
    if (item.sourceAppName) {
        entry.secondary = fold(*item.sourceAppName);
    }
    entry.looseWindow =
        static_cast<std::uint32_t>(characterPrefixLength(entry.primary, loosePrefixLength, &entry.looseWindowIsSimple));
    return entry;
}

void SearchIndex::update(const std::vector<ClipItem>& items) {
    // A change of the history (a copy added or moved to the top, an entry pinned or
    // removed) leaves the other entries in their order, so each item is first looked for
    // a few places after the last one found, in the previous order; only the rest goes
    // through the table. Entries whose item left are dropped at the end.
    constexpr std::size_t lookahead = 4;
    const std::size_t previous = orderIDs_.size();
    std::vector<bool> kept(previous, false);
    std::vector<UUID> ids;
    std::vector<detail::SearchEntryView> ordered;
    ids.reserve(items.size());
    ordered.reserve(items.size());
    std::size_t next = 0;
    for (const ClipItem& item : items) {
        std::optional<std::size_t> at;
        for (std::size_t k = next; k < std::min(previous, next + lookahead); ++k)
            if (!kept[k] && sameID(orderIDs_[k], item.id)) {
                at = k;
                break;
            }
        ids.push_back(item.id);
        if (at) {
            kept[*at] = true;
            next = *at + 1;
            ordered.push_back(orderViews_[*at]);
            continue;
        }
        auto found = entries_.find(item.id);
        if (found == entries_.end()) found = entries_.emplace(item.id, entry(item)).first;
        ordered.push_back(viewOf(found->second));
    }
    std::unordered_set<UUID, IDHash> left;
    for (std::size_t k = 0; k < previous; ++k)
        if (!kept[k]) left.insert(orderIDs_[k]);
    if (!left.empty()) {
        // An entry moved out of order, or an id listed twice, is still in use.
        for (const UUID& id : ids)
            if (left.erase(id) && left.empty()) break;
        for (const UUID& id : left) entries_.erase(id);
    }
    orderIDs_ = std::move(ids);
    orderViews_ = std::move(ordered);
}

void SearchIndex::refresh(const std::vector<const ClipItem*>& changed) {
    bool refolded = false;
    for (const ClipItem* item : changed)
        if (const auto found = entries_.find(item->id); found != entries_.end()) {
            found->second = entry(*item);
            refolded = true;
        }
    if (!refolded) return;
    // The views of the ordered list pointed into the strings just replaced.
    for (std::size_t k = 0; k < orderIDs_.size(); ++k) orderViews_[k] = viewOf(entries_.at(orderIDs_[k]));
}

std::vector<std::size_t> SearchIndex::rankedPositions(std::string_view queryText, ClipFilter filter,
                                                      const std::vector<ClipItem>& items) const {
    const Query query = makeQuery(queryText);
    std::vector<std::size_t> positions;
    if (query.tokens.empty()) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (matches(filter, items[i])) {
                positions.push_back(i);
            }
        }
        return positions;
    }
    const bool inIndexOrder = items.size() == orderIDs_.size();
    // Reused from query to query: a fresh buffer each keystroke costs page faults on
    // large histories.
    thread_local std::vector<std::pair<std::uint32_t, std::uint32_t>> scored;
    scored.clear();
    std::optional<Entry> fresh;
    for (std::size_t i = 0; i < items.size(); ++i) {
        const ClipItem& item = items[i];
        if (!matches(filter, item)) {
            continue;
        }
        if (inIndexOrder && i + prefetchDistance < items.size()) {
            // The texts lie anywhere in memory; asking for them early hides the wait.
            __builtin_prefetch(orderViews_[i + prefetchDistance].primary.data());
        }
        EntryView entry;
        if (inIndexOrder && sameID(orderIDs_[i], item.id)) {
            entry = orderViews_[i];
        } else if (const auto found = entries_.find(item.id); found != entries_.end()) {
            entry = viewOf(found->second);
        } else {
            fresh = SearchIndex::entry(item);
            entry = viewOf(*fresh);
        }
        std::uint32_t score = 0;
        for (const std::string& token : query.tokens) {
            const int points = tokenPoints(entry, token, query);
            if (points == 0) {
                score = 0;
                break;
            }
            score += static_cast<std::uint32_t>(points);
        }
        if (score > 0) {
            scored.emplace_back(score, static_cast<std::uint32_t>(i));
        }
    }
    // Scores are small whole numbers: counting them sorts best first in one pass and
    // keeps the given order within each score.
    const auto maxScore = static_cast<std::size_t>(8 * query.tokens.size());
    std::vector<std::size_t> starts(maxScore + 2, 0);
    for (const auto& [score, position] : scored) {
        ++starts[maxScore - static_cast<std::size_t>(score) + 1];
    }
    for (std::size_t s = 1; s < starts.size(); ++s) {
        starts[s] += starts[s - 1];
    }
    positions.resize(scored.size());
    for (const auto& [score, position] : scored) {
        positions[starts[maxScore - static_cast<std::size_t>(score)]++] = position;
    }
    return positions;
}

std::vector<ClipItem> SearchIndex::results(std::string_view query, ClipFilter filter,
                                           const std::vector<ClipItem>& items) const {
    std::vector<ClipItem> result;
    const std::vector<std::size_t> positions = rankedPositions(query, filter, items);
    result.reserve(positions.size());
    for (const std::size_t position : positions) {
        result.push_back(items[position]);
    }
    return result;
}

}  // namespace vellumor
