#include "core/History.h"

#include "core/HugePages.h"
#include "core/Json.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <unordered_set>
#include <utility>

namespace vellumor {

namespace {

// Room for the copies of a long session beside a history of `count` entries as read:
// a list that is full moves every entry to a new place at the next copy, which at
// 100,000 entries holds up that copy for a tenth of a second. Room not used is never
// touched, so it costs no memory.
void reserveForASession(std::vector<ClipItem>& items, std::size_t count) {
    items.reserve(count + std::max<std::size_t>(count / 4, 1024));
    adviseHugePages(items.data(), items.capacity() * sizeof(ClipItem));
}

}  // namespace

HistoryError::HistoryError(Code code) : std::runtime_error("No history entry has this identifier"), code(code) {}

History::History(std::vector<ClipItem> given) : items(std::move(given)) {
    const auto later = [](const ClipItem& a, const ClipItem& b) { return a.copiedAt > b.copiedAt; };
    // Documents we wrote are in order already; sorting them would only move every entry.
    if (!std::is_sorted(items.begin(), items.end(), later)) std::stable_sort(items.begin(), items.end(), later);
    // Compacted in place, each entry moved at most once, to its final place. The hashes
    // seen are an open-addressing table of positions of kept entries (0: free slot).
    std::size_t slots = 16;
    while (slots < 2 * items.size()) slots *= 2;
    std::vector<std::size_t> table(slots, 0);
    std::size_t kept = 0;
    for (std::size_t at = 0; at < items.size(); ++at) {
        const PackedHash& hash = items[at].contentHash;
        std::size_t slot = hash.tableHash() & (slots - 1);
        bool repeated = false;
        for (; table[slot] != 0; slot = (slot + 1) & (slots - 1)) {
            if (items[table[slot] - 1].contentHash == hash) {
                repeated = true;
                break;
            }
        }
        if (repeated) continue;
        if (kept != at) items[kept] = std::move(items[at]);
        table[slot] = ++kept;
    }
    items.erase(items.begin() + std::ptrdiff_t(kept), items.end());
}

std::size_t History::pinnedCount() const {
    return std::size_t(std::count_if(items.begin(), items.end(), [](const ClipItem& entry) { return entry.isPinned; }));
}

namespace {

auto findID(std::vector<ClipItem>& items, const UUID& id) {
    return std::find_if(items.begin(), items.end(), [&](const ClipItem& entry) { return entry.id == id; });
}

// Moves the entry to the front, the ones before it one place down.
void moveToFront(std::vector<ClipItem>& items, std::vector<ClipItem>::iterator entry) {
    std::rotate(items.begin(), entry, entry + 1);
}

}  // namespace

const ClipItem* History::find(const UUID& id) const {
    const auto found = std::find_if(items.begin(), items.end(), [&](const ClipItem& entry) { return entry.id == id; });
    return found == items.end() ? nullptr : &*found;
}

std::optional<ClipItem> History::item(const UUID& id) const {
    const ClipItem* found = find(id);
    if (!found) return std::nullopt;
    return *found;
}

std::optional<ClipItem> History::touch(std::string_view hash, Date now,
                                       const std::optional<std::string>& sourceBundleID,
                                       const std::optional<std::string>& sourceAppName) {
    const PackedHash wanted(hash);  // read once, not at every entry
    auto found = std::find_if(items.begin(), items.end(), [&](const ClipItem& entry) { return entry.contentHash == wanted; });
    if (found == items.end()) return std::nullopt;
    found->copiedAt = std::max(found->copiedAt, now);
    if (sourceBundleID) found->sourceBundleID = sourceBundleID;
    if (sourceAppName) found->sourceAppName = sourceAppName;
    moveToFront(items, found);
    return items.front();
}

namespace {

// Moves the entries that match out of the list, both sides keeping their order. The
// list is compacted in place, so a call that matches nothing moves nothing.
template <typename Predicate> std::vector<ClipItem> takeOut(std::vector<ClipItem>& items, Predicate matches) {
    std::vector<ClipItem> removed;
    auto kept = items.begin();
    for (auto entry = items.begin(); entry != items.end(); ++entry) {
        if (matches(*entry)) {
            removed.push_back(std::move(*entry));
        } else {
            if (kept != entry) *kept = std::move(*entry);
            ++kept;
        }
    }
    items.erase(kept, items.end());
    return removed;
}

}  // namespace

std::optional<ClipItem> History::insert(ClipItem entry) {
    // All matches go, not only the first: one entry can share the id and another the
    // hash, and leaving either would put the same content or id in the list twice.
    std::optional<ClipItem> replaced;
    auto sameContentOrID = [&](const ClipItem& existing) {
        return existing.id == entry.id || existing.contentHash == entry.contentHash;
    };
    // Usually nothing matches, and then nothing needs to move.
    const bool anyMatch = std::find_if(items.begin(), items.end(), sameContentOrID) != items.end();
    for (ClipItem& existing : anyMatch ? takeOut(items, sameContentOrID) : std::vector<ClipItem>{}) {
        entry.isPinned = entry.isPinned || existing.isPinned;
        entry.createdAt = std::min(entry.createdAt, existing.createdAt);
        if (!replaced) replaced = std::move(existing);
    }
    insertNew(std::move(entry));
    return replaced;
}

void History::insertNew(ClipItem entry) {
    auto place = std::find_if(items.begin(), items.end(),
                              [&](const ClipItem& other) { return other.copiedAt <= entry.copiedAt; });
    items.insert(place, std::move(entry));
}

bool History::markUsed(const UUID& id, Date now) {
    auto found = findID(items, id);
    if (found == items.end()) return false;
    found->copiedAt = std::max(found->copiedAt, now);
    moveToFront(items, found);
    return true;
}

std::optional<ClipItem> History::deleteItem(const UUID& id) {
    auto found = findID(items, id);
    if (found == items.end()) return std::nullopt;
    ClipItem entry = std::move(*found);
    items.erase(found);
    return entry;
}

std::vector<ClipItem> History::clear(bool keepingPinned) {
    return takeOut(items, [&](const ClipItem& entry) { return !(keepingPinned && entry.isPinned); });
}

void History::setPinned(bool pinned, const UUID& id) {
    auto found = findID(items, id);
    if (found == items.end()) throw HistoryError(HistoryError::notFound);
    found->isPinned = pinned;
}

std::vector<ClipItem> History::prune(Date now, Retention retention, const Calendar& calendar) {
    const auto limit = cutoff(retention, now, calendar);
    if (!limit) return {};
    return takeOut(items, [&](const ClipItem& entry) { return !entry.isPinned && entry.copiedAt < *limit; });
}

namespace {

// A little more than the compact document takes unless its texts need many escapes.
std::size_t expectedDocumentBytes(const History& history) {
    std::size_t bytes = 64;
    for (const auto& entry : history.items) bytes += expectedJSONBytes(entry);
    return bytes;
}

}  // namespace

void encodeJSON(JsonWriter& writer, const History& history) {
    writer.reserve(expectedDocumentBytes(history));
    writer.beginObject();
    writer.key("items");
    writer.beginArray();
    // The texts live apart from the entries; fetching those of the next entries ahead
    // keeps the writer from waiting on memory.
    const auto fetch = [](const ClipItem& entry) {
        __builtin_prefetch(entry.text.data());
        if (!entry.filePaths.empty()) __builtin_prefetch(&entry.filePaths.vector());
    };
    constexpr std::size_t ahead = 4;
    for (std::size_t i = 0; i < std::min(ahead, history.items.size()); ++i) fetch(history.items[i]);
    for (std::size_t i = 0; i < history.items.size(); ++i) {
        if (i + ahead < history.items.size()) fetch(history.items[i + ahead]);
        encodeJSON(writer, history.items[i]);
    }
    writer.endArray();
    writer.key("version");
    writer.number(history.version);
    writer.endObject();
}

template <> History decodeJSON<History>(const JsonValue& value) {
    const JsonObjectReader object(value);
    const std::int64_t version = object.optionalInt64("version").value_or(1);
    std::vector<ClipItem> items;
    if (auto list = object.present("items")) {
        reserveForASession(items, list->elementCountHint());
        list->forEachElement([&](const JsonValue& element) { items.push_back(decodeJSON<ClipItem>(element)); });
    }
    History history(std::move(items));
    history.version = version;
    return history;
}

namespace {

constexpr std::string_view jsonSpace = " \t\n\r";

// The bytes of a document read a window at a time: those read and not yet used, with
// one spare byte before them and JsonDocument::padding more after them that may be read.
class ReadWindow {
public:
    explicit ReadWindow(const ReadBytes& read) : read_(read), bytes_(spare + initialRoom + JsonDocument::padding) {}

    std::string_view unused() const { return {bytes_.data() + begin_, end_ - begin_}; }
    void use(std::size_t count) { begin_ += count; }

    // Reads more after the unused bytes; false at the end of the document.
    bool readMore() {
        const std::size_t kept = end_ - begin_;
        if (begin_ > spare) {
            std::memmove(bytes_.data() + spare, bytes_.data() + begin_, kept);
            begin_ = spare;
            end_ = spare + kept;
        }
        const std::size_t room = bytes_.size() - spare - JsonDocument::padding;
        if (room - kept < room / 2) bytes_.resize(spare + 2 * room + JsonDocument::padding);  // a large entry
        const std::size_t got = read_(bytes_.data() + end_, bytes_.size() - JsonDocument::padding - end_);
        end_ += got;
        return got > 0;
    }
    // At least `count` unused bytes; false when the document ends sooner.
    bool holds(std::size_t count) {
        while (end_ - begin_ < count)
            if (!readMore()) return false;
        return true;
    }
    // Uses the white space ahead; false when the document ends in it.
    bool skipSpace() {
        for (;;) {
            const std::string_view ahead = unused();
            if (const std::size_t at = ahead.find_first_not_of(jsonSpace); at != std::string_view::npos) {
                use(at);
                return true;
            }
            use(ahead.size());
            if (!readMore()) return false;
        }
    }
    // Uses `token` when it comes next, after white space.
    bool take(std::string_view token) {
        if (!skipSpace() || !holds(token.size()) || !unused().starts_with(token)) return false;
        use(token.size());
        return true;
    }

    // The first `length` unused bytes, the elements of a list without its brackets,
    // parsed as that list: the brackets are put in place for the parse, over the spare
    // byte before and the byte after, which are then given back.
    JsonDocument parseAsList(std::size_t length) {
        char& before = bytes_[begin_ - 1];
        char& after = bytes_[begin_ + length];
        const char wasBefore = std::exchange(before, '['), wasAfter = std::exchange(after, ']');
        const auto giveBack = [&] {
            before = wasBefore;
            after = wasAfter;
        };
        try {
            JsonDocument list = JsonDocument::parsePadded({&before, length + 2});
            giveBack();  // the document holds its own copy of every text
            return list;
        } catch (...) {
            giveBack();
            throw;
        }
    }

private:
    static constexpr std::size_t spare = 1;
    // Less than a kept parser may hold (see core/Json.cpp), so that one parser reads every window.
    static constexpr std::size_t initialRoom = std::size_t{512} << 10;
    const ReadBytes& read_;
    std::vector<char> bytes_;
    std::size_t begin_ = spare, end_ = spare;
};

// The length of the entries wholly read at the front of the window, one after another
// as in a list: from the first one's opening brace to the last one's closing brace.
// Reads more until the first one is whole; none when it is not an object that ends.
std::optional<std::size_t> wholeEntries(ReadWindow& window) {
    if (!window.unused().starts_with('{')) return std::nullopt;
    JsonValueEnd firstEnd;
    std::optional<std::size_t> length;
    while (!(length = firstEnd.find(window.unused())))
        if (!window.readMore()) return std::nullopt;
    const std::string_view ahead = window.unused();
    for (;;) {  // white space, a comma, white space, and another entry
        std::size_t at = ahead.find_first_not_of(jsonSpace, *length);
        if (at == std::string_view::npos || ahead[at] != ',') break;
        at = ahead.find_first_not_of(jsonSpace, at + 1);
        if (at == std::string_view::npos || ahead[at] != '{') break;
        const std::optional<std::size_t> next = JsonValueEnd().find(ahead.substr(at));
        if (!next) break;
        length = at + *next;
    }
    return length;
}

// The entries of the list, from its first one to its closing bracket (used); none when
// the list is not a well-formed list of objects.
std::optional<std::vector<ClipItem>> decodeItems(ReadWindow& window, std::size_t expectedBytes) {
    std::vector<ClipItem> items;
    // Each entry the store writes takes more than 256 bytes, so this is room enough for
    // a document it wrote; untouched room costs no memory.
    reserveForASession(items, expectedBytes / 256);
    if (window.take("]")) return items;
    for (;;) {
        // The entries read so far are parsed together: a parse has a cost of its own.
        const std::optional<std::size_t> length = wholeEntries(window);
        if (!length) return std::nullopt;
        window.parseAsList(*length).root().forEachElement(
            [&](const JsonValue& element) { items.push_back(decodeJSON<ClipItem>(element)); });
        window.use(*length);
        if (window.take("]")) return items;
        if (!window.take(",") || !window.skipSpace()) return std::nullopt;
    }
}

}  // namespace

std::optional<History> decodeHistoryInPieces(const ReadBytes& read, std::size_t expectedBytes) {
    ReadWindow window(read);
    for (const std::string_view token : {"{", "\"items\"", ":", "["})
        if (!window.take(token)) return std::nullopt;
    try {
        std::optional<std::vector<ClipItem>> items = decodeItems(window, expectedBytes);
        if (!items) return std::nullopt;
        // The other members and the closing brace, read as a document with an empty list
        // in the place of the entries, so that they are held to the same rules.
        std::string rest = "{\"items\":[]";
        constexpr std::size_t maxRestBytes = std::size_t{64} << 10;
        do {
            rest += window.unused();
            window.use(window.unused().size());
            if (rest.size() > maxRestBytes) return std::nullopt;
        } while (window.readMore());
        const History others = decodeJSON<History>(JsonDocument::parse(rest).root());  // a second list never counts
        reserveForASession(*items, items->size());  // in case the entries were smaller than sized for
        History history(std::move(*items));
        history.version = others.version;
        return history;
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

}  // namespace vellumor
