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
#include <numeric>
#include <cstring>
#include <memory>
#include <stdexcept>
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

// The first place to look for an id in a table of mask + 1 places. Identifiers made in
// code (tests, imports) may differ in a few bytes only, so the bits are mixed first.
std::size_t home(const UUID& id, std::size_t mask) {
    std::uint64_t halves[2];
    std::memcpy(halves, id.bytes.data(), 16);
    std::uint64_t x = halves[0] ^ (halves[1] * 0x9E3779B97F4A7C15ULL);
    x ^= x >> 33;
    x *= 0xFF51AFD7ED558CCDULL;
    x ^= x >> 33;
    return static_cast<std::size_t>(x) & mask;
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

namespace detail {

std::string_view TextArena::store(std::string_view text) {
    static constexpr char empty[1] = {};
    if (text.empty()) return {empty, 0};
    if (text.size() > room_) {
        // A text longer than a block gets a block of its own; the current one stays in use.
        if (text.size() > blockSize / 4) {
            blocks_.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
            std::memcpy(blocks_.back().get(), text.data(), text.size());
            stored_ += text.size();
            return {blocks_.back().get(), text.size()};
        }
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        cursor_ = blocks_.back().get();
        room_ = blockSize;
    }
    char* at = cursor_;
    std::memcpy(at, text.data(), text.size());
    cursor_ += text.size();
    room_ -= text.size();
    stored_ += text.size();
    return {at, text.size()};
}

void TextArena::clear() { *this = TextArena(); }

}  // namespace detail

SearchIndex::SearchIndex(const std::vector<ClipItem>& items) { update(items); }

SearchIndex::SearchIndex(const SearchIndex& other)
    : slots_(other.slots_), freeSlots_(other.freeSlots_), table_(other.table_), order_(other.order_) {
    for (const std::string_view name : other.names_) nameNumber(name);
    // The texts must lie in this copy's own blocks; copying them packs them as well.
    compact();
}

SearchIndex& SearchIndex::operator=(const SearchIndex& other) {
    if (this != &other) {
        SearchIndex copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::uint32_t SearchIndex::slotOf(const UUID& id) const {
    if (table_.empty()) return noSlot;
    const std::size_t mask = table_.size() - 1;
    for (std::size_t at = home(id, mask);; at = (at + 1) & mask) {
        const std::uint32_t slot = table_[at];
        if (slot == noSlot || sameID(slots_[slot].id, id)) return slot;
    }
}

std::optional<detail::SearchEntryView> SearchIndex::find(const UUID& id) const {
    const std::uint32_t slot = slotOf(id);
    if (slot == noSlot) return std::nullopt;
    return view(slots_[slot]);
}

detail::SearchEntryView SearchIndex::view(const Slot& slot) const {
    static constexpr char empty[1] = {};
    return {slot.primary != nullptr ? std::string_view(slot.primary, slot.primaryLength) : std::string_view(empty, 0),
            slot.name != noName ? names_[slot.name] : std::string_view(empty, 0), slot.looseWindow,
            slot.looseWindowIsSimple};
}

std::uint32_t SearchIndex::nameNumber(std::string_view name) {
    if (name.empty()) return noName;
    if (const auto known = nameNumbers_.find(name); known != nameNumbers_.end()) return known->second;
    const auto number = static_cast<std::uint32_t>(names_.size());
    names_.push_back(nameTexts_.emplace_back(name));
    nameNumbers_.emplace(names_.back(), number);
    return number;
}

void SearchIndex::insertIntoTable(std::uint32_t slot) {
    // At most half full, so that probes stay short and always end.
    if ((size() + 1) * 2 > table_.size()) growTable();
    const std::size_t mask = table_.size() - 1;
    std::size_t at = home(slots_[slot].id, mask);
    while (table_[at] != noSlot) at = (at + 1) & mask;
    table_[at] = slot;
}

void SearchIndex::growTable() {
    std::vector<std::uint32_t> old = std::move(table_);
    table_.assign(std::max<std::size_t>(64, old.size() * 2), noSlot);
    const std::size_t mask = table_.size() - 1;
    for (const std::uint32_t slot : old) {
        if (slot == noSlot) continue;
        std::size_t at = home(slots_[slot].id, mask);
        while (table_[at] != noSlot) at = (at + 1) & mask;
        table_[at] = slot;
    }
}

void SearchIndex::eraseFromTable(const UUID& id) {
    const std::size_t mask = table_.size() - 1;
    std::size_t at = home(id, mask);
    while (!sameID(slots_[table_[at]].id, id)) at = (at + 1) & mask;
    // Shift back the entries after the hole that would otherwise no longer be reached
    // from their home position, so that no marker of a removed entry is needed.
    for (std::size_t next = (at + 1) & mask; table_[next] != noSlot; next = (next + 1) & mask) {
        const std::size_t start = home(slots_[table_[next]].id, mask);
        const bool reachable = at <= next ? (at < start && start <= next) : (at < start || start <= next);
        if (!reachable) {
            table_[at] = table_[next];
            at = next;
        }
    }
    table_[at] = noSlot;
}

std::uint32_t SearchIndex::add(const UUID& id, const Entry& entry) {
    std::uint32_t slot;
    if (freeSlots_.empty()) {
        slot = static_cast<std::uint32_t>(slots_.size());
        slots_.push_back({.id = id});
    } else {
        slot = freeSlots_.back();
        freeSlots_.pop_back();
        slots_[slot].id = id;
    }
    storeTexts(slot, entry);
    insertIntoTable(slot);
    return slot;
}

void SearchIndex::storeTexts(std::uint32_t slot, const Entry& entry) {
    Slot& stored = slots_[slot];
    stored.primary = arena_.store(entry.primary).data();
    stored.primaryLength = static_cast<std::uint32_t>(entry.primary.size());
    stored.name = nameNumber(entry.secondary);
    stored.looseWindow = entry.looseWindow;
    stored.looseWindowIsSimple = entry.looseWindowIsSimple;
}

void SearchIndex::compactIfWasteful() {
    // Texts of removed entries are left where they are until they are as much as the rest.
    if (arena_.releasedBytes() > std::max<std::size_t>(arena_.liveBytes(), std::size_t{1} << 20)) compact();
}

void SearchIndex::remove(std::uint32_t slot) {
    eraseFromTable(slots_[slot].id);
    Slot& removed = slots_[slot];
    arena_.release(removed.primaryLength);
    removed = {.id = removed.id};
    freeSlots_.push_back(slot);
}

void SearchIndex::compact() {
    // The views still point at the texts in the old blocks, which live until the end.
    detail::TextArena packed;
    std::vector<bool> unused(slots_.size(), false);
    for (const std::uint32_t slot : freeSlots_) unused[slot] = true;
    for (std::size_t slot = 0; slot < slots_.size(); ++slot) {
        if (unused[slot]) continue;
        Slot& moved = slots_[slot];
        moved.primary = packed.store(std::string_view(moved.primary, moved.primaryLength)).data();
    }
    arena_ = std::move(packed);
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
    const std::size_t previous = order_.size();
    std::vector<bool> seen(slots_.size(), false);
    std::vector<std::uint32_t> ordered;
    ordered.reserve(items.size());
    std::size_t next = 0;
    for (const ClipItem& item : items) {
        std::uint32_t slot = noSlot;
        for (std::size_t k = next; k < std::min(previous, next + lookahead); ++k)
            if (sameID(slots_[order_[k]].id, item.id)) {
                slot = order_[k];
                next = k + 1;
                break;
            }
        if (slot == noSlot) slot = slotOf(item.id);
        if (slot == noSlot) {
            slot = add(item.id, entry(item));
            if (seen.size() < slots_.size()) seen.resize(slots_.size(), false);
        }
        seen[slot] = true;
        ordered.push_back(slot);
    }
    // Slots on the free list are never seen, and are not in the order either.
    for (const std::uint32_t slot : order_)
        if (!seen[slot]) {
            seen[slot] = true;  // an id listed twice is removed once
            remove(slot);
        }
    order_ = std::move(ordered);
    compactIfWasteful();
}

void SearchIndex::refresh(const std::vector<const ClipItem*>& changed) {
    for (const ClipItem* item : changed) {
        const std::uint32_t slot = slotOf(item->id);
        if (slot == noSlot) continue;
        // The slot keeps its place in the table and the order; only its texts are new.
        arena_.release(slots_[slot].primaryLength);
        storeTexts(slot, entry(*item));
    }
    compactIfWasteful();
}

std::vector<std::size_t> SearchIndex::rankedPositions(std::string_view queryText, ClipFilter filter,
                                                      const std::vector<ClipItem>& items) const {
    const Query query = makeQuery(queryText);
    std::vector<std::size_t> positions;
    if (query.tokens.empty()) {
        if (filter == ClipFilter::all) {
            // Every entry, in order: nothing of them needs to be read.
            positions.resize(items.size());
            std::iota(positions.begin(), positions.end(), std::size_t{0});
            return positions;
        }
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (matches(filter, items[i])) {
                positions.push_back(i);
            }
        }
        return positions;
    }
    const bool inIndexOrder = items.size() == order_.size();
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
            __builtin_prefetch(slots_[order_[i + prefetchDistance]].primary);
        }
        EntryView entry;
        if (inIndexOrder && sameID(slots_[order_[i]].id, item.id)) {
            entry = view(slots_[order_[i]]);
        } else if (const std::uint32_t slot = slotOf(item.id); slot != noSlot) {
            entry = view(slots_[slot]);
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
