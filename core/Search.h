// The kind filters of the panel and the search index behind its search field.
#pragma once

#include "core/Models.h"
#include "core/Strings.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
// What a query reads of an entry: views into its strings, which stay where they are for
// as long as the entry is held.
struct SearchEntryView {
    std::string_view primary;
    std::string_view secondary;
    std::uint32_t looseWindow = 0;
    bool looseWindowIsSimple = true;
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
    using Entries = std::unordered_map<UUID, Entry, IDHash>;

    SearchIndex() = default;
    explicit SearchIndex(const std::vector<ClipItem>& items);
    SearchIndex(const SearchIndex& other);
    SearchIndex& operator=(const SearchIndex& other);
    SearchIndex(SearchIndex&&) noexcept = default;
    SearchIndex& operator=(SearchIndex&&) noexcept = default;

    const Entries& entries() const { return entries_; }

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
    Entries entries_;
    // The entries in the order of the last update, so that results for that same list
    // (the usual case) read them in sequence, without a hash lookup per item.
    std::vector<UUID> orderIDs_;
    std::vector<detail::SearchEntryView> orderViews_;
};

}  // namespace vellumor
