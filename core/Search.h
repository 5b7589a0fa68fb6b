// The kind filters of the panel and the search index behind its search field.
#pragma once

#include "core/Models.h"
#include "core/Strings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <memory>
#include <unordered_map>
#include <vector>

namespace vellumor {

enum class ClipFilter { all, pinned, text, links, images, files };

inline constexpr std::array allClipFilters{ClipFilter::all,   ClipFilter::pinned, ClipFilter::text,
                                           ClipFilter::links, ClipFilter::images, ClipFilter::files};

std::string_view rawValue(ClipFilter filter);
template <> std::optional<ClipFilter> fromRawValue<ClipFilter>(std::string_view raw);

// Whether an entry belongs under the filter's chip.
bool matches(ClipFilter filter, const ClipItem& item);

// The label of the filter's chip.
S titleKey(ClipFilter filter);

// Per-entry search strings, folded once, and the ranked results of a query.
// A plain value used on one thread at a time.
namespace detail {
// What a query reads of an entry: views into its folded strings, which stay where they
// are for as long as the entry is held.
struct SearchEntryView {
    std::string_view primary;
    std::string_view secondary;
    std::uint32_t looseWindow = 0;
    bool looseWindowIsSimple = true;
};

// The folded strings of every entry, back to back in a few large blocks: a history of
// 100,000 entries costs a handful of allocations instead of two per entry. Blocks never
// move, so views into them stay valid until the storage is compacted or destroyed.
class TextArena {
public:
    // A copy of `text` in the arena; an empty text gives a view that is empty but not null.
    std::string_view store(std::string_view text);
    void release(std::size_t bytes) { released_ += bytes; }
    // Bytes of texts stored and not released since.
    std::size_t liveBytes() const { return stored_ - released_; }
    std::size_t releasedBytes() const { return released_; }
    void clear();

private:
    static constexpr std::size_t blockSize = std::size_t{256} << 10;
    std::vector<std::unique_ptr<char[]>> blocks_;
    char* cursor_ = nullptr;
    std::size_t room_ = 0;
    std::size_t stored_ = 0;
    std::size_t released_ = 0;
};
}  // namespace detail

class SearchIndex {
public:
    struct Entry {
        std::string primary;    // the folded searchable content
        std::string secondary;  // the folded source application name, or empty

        // Derived from `primary` when the entry is made, so that the loose match of a
        // query reads no more than it needs: the byte length of its first 300 characters,
        // and whether every character there that begins with an ASCII byte is that one
        // byte alone (or CR LF), so that ASCII letters can be matched byte by byte.
        std::uint32_t looseWindow = 0;
        bool looseWindowIsSimple = true;

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    struct IDHash {
        std::size_t operator()(const UUID& id) const noexcept;
    };

    SearchIndex() = default;
    explicit SearchIndex(const std::vector<ClipItem>& items);
    SearchIndex(const SearchIndex& other);
    SearchIndex& operator=(const SearchIndex& other);
    SearchIndex(SearchIndex&&) noexcept = default;
    SearchIndex& operator=(SearchIndex&&) noexcept = default;

    // How many distinct entries are held, and the one held for an id.
    std::size_t size() const { return slots_.size() - freeSlots_.size(); }
    std::optional<detail::SearchEntryView> find(const UUID& id) const;

    // Replaces the entries with those of `items`, reusing the entry already held for an
    // id instead of folding its item again.
    void update(const std::vector<ClipItem>& items);

    // Folds again the entries of items whose searchable content changed while their
    // identifiers stayed (text recognised in a picture, or forgotten).
    void refresh(const std::vector<const ClipItem*>& changed);

    // Case-, diacritic- and width-insensitive form of a string, the same in every locale.
    static std::string fold(std::string_view text);

    // The folded query split at white space, without empty pieces.
    static std::vector<std::string> tokens(std::string_view query);

    static Entry entry(const ClipItem& item);

    // The items that pass the filter and match every token of the query, best first;
    // equal scores keep the order of `items`.
    std::vector<ClipItem> results(std::string_view query, ClipFilter filter,
                                  const std::vector<ClipItem>& items) const;

    // The same ranking as positions in `items`, for callers that keep their own list.
    std::vector<std::size_t> rankedPositions(std::string_view query, ClipFilter filter,
                                             const std::vector<ClipItem>& items) const;

private:
    static constexpr std::uint32_t noSlot = ~std::uint32_t{0};

    static constexpr std::uint32_t noName = ~std::uint32_t{0};

    // An entry as held: its folded content in the arena, and the number of its folded
    // source application name, which entry after entry repeats.
    struct Slot {
        UUID id;
        const char* primary = nullptr;
        std::uint32_t primaryLength = 0;
        std::uint32_t looseWindow = 0;
        std::uint32_t name = noName;
        bool looseWindowIsSimple = true;
    };

    detail::SearchEntryView view(const Slot& slot) const;
    std::uint32_t nameNumber(std::string_view name);

    std::uint32_t slotOf(const UUID& id) const;
    std::uint32_t add(const UUID& id, const Entry& entry);
    void storeTexts(std::uint32_t slot, const Entry& entry);
    void remove(std::uint32_t slot);
    void insertIntoTable(std::uint32_t slot);
    void eraseFromTable(const UUID& id);
    void growTable();
    // Copies the live texts into fresh blocks, leaving out those of removed entries.
    void compact();
    void compactIfWasteful();

    detail::TextArena arena_;
    // The folded application names, each once; never let go of, as there are few.
    std::deque<std::string> nameTexts_;  // never moved once added
    std::vector<std::string_view> names_;
    std::unordered_map<std::string_view, std::uint32_t> nameNumbers_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> freeSlots_;
    // Open addressing with linear probing: slot numbers, noSlot where empty.
    std::vector<std::uint32_t> table_;
    // The slots in the order of the last update, so that results for that same list
    // (the usual case) read them in sequence, without a hash lookup per item.
    std::vector<std::uint32_t> order_;
};

}  // namespace vellumor
