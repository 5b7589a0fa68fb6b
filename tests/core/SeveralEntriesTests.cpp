/*
 * Checks the helpers that act on several clipboard entries together: ordering the marked ones by
 * copy time, finding the next queued one that still exists, and joining texts into one. Small
 * numbers stand for entries: the fixtures turn a number into an id, a text and a hash, and the
 * order test turns the resulting ids back into numbers to compare them. What counts as marked or
 * present reaches the helpers as a callback, so the tests need no store.
 */
#include "core/SeveralEntries.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace vellumor;
using namespace std::chrono;

namespace {

Date at(int minute) { return Date{sys_days{2024y / 3 / 5}} + minutes{minute}; }

UUID idNumber(std::uint8_t n) {
    UUID id;
    id.bytes[15] = n;
    return id;
}

ClipItem entry(std::uint8_t n, Date copiedAt, ClipKind kind = ClipKind::text, bool pinned = false) {
    return ClipItem::make(idNumber(n), kind, "text " + std::to_string(n), {}, std::nullopt, {}, std::nullopt,
                          std::nullopt, copiedAt, copiedAt, pinned, "h" + std::to_string(n));
}

std::vector<std::uint8_t> numbers(const std::vector<UUID>& ids) {
    std::vector<std::uint8_t> result;
    for (const UUID& id : ids) result.push_back(id.bytes[15]);
    return result;
}

using Order = std::vector<std::uint8_t>;

}  // namespace

TEST(SeveralEntries, CopyOrderIsOldestFirstWhateverTheListOrder) {
    // A pinned entry sits on top of the list although it was copied first.
    const std::vector<ClipItem> items{entry(1, at(1), ClipKind::text, true), entry(4, at(9)), entry(3, at(7)),
                                      entry(2, at(5)), entry(5, at(7))};
    // Entry 4 is the newest copy but is not marked, so it must be missing from the result.
    const std::unordered_set<UUID> marked{idNumber(1), idNumber(2), idNumber(3), idNumber(5)};
    const auto order = SeveralEntries::inCopyOrder(items, [&](const UUID& id) { return marked.contains(id); });
    // 3 and 5 were copied at the same minute: 5 is lower in the list, so older.
    EXPECT_EQ(numbers(order), (Order{1, 2, 5, 3}));
    EXPECT_TRUE(SeveralEntries::inCopyOrder(items, [](const UUID&) { return false; }).empty());
}

TEST(SeveralEntries, NextPresentSkipsEntriesDeletedMeanwhile) {
    const std::vector<UUID> queue{idNumber(1), idNumber(2), idNumber(3)};
    const std::unordered_set<UUID> left{idNumber(1), idNumber(3)};
    const auto present = [&](const UUID& id) { return left.contains(id); };
    struct Case {
        std::size_t from;
        std::optional<std::size_t> next;
    };
    // The result is an index into the queue, not an id. Starting at 1 finds entry 2 gone and gives
    // 2, the index of entry 3; a start at or past the end, such as 3 or 7, gives no index.
    for (const Case& c : {Case{0, 0}, Case{1, 2}, Case{2, 2}, Case{3, std::nullopt}, Case{7, std::nullopt}})
        EXPECT_EQ(SeveralEntries::nextPresent(queue, c.from, present), c.next) << c.from;
    EXPECT_EQ(SeveralEntries::nextPresent(queue, 0, [](const UUID&) { return false; }), std::nullopt);
}

TEST(SeveralEntries, MergeJoinsWithTheChosenSeparator) {
    using Separator = MergeSeparator;
    const std::vector<std::string_view> texts{"one", "two", "three"};
    EXPECT_EQ(SeveralEntries::merged(texts, Separator::lineBreak), "one\ntwo\nthree");
    EXPECT_EQ(SeveralEntries::merged(texts, Separator::space), "one two three");
    EXPECT_EQ(SeveralEntries::merged(texts, Separator::nothing), "onetwothree");
    // A separator goes only between texts, so a single text comes back without a line break after
    // it.
    EXPECT_EQ(SeveralEntries::merged({"only"}, Separator::lineBreak), "only");
    EXPECT_EQ(SeveralEntries::merged({}, Separator::lineBreak), "");
}

TEST(SeveralEntries, OnlyTextsAndLinksCanBeMerged) {
    EXPECT_TRUE(SeveralEntries::canMerge(entry(1, at(1), ClipKind::text)));
    EXPECT_TRUE(SeveralEntries::canMerge(entry(1, at(1), ClipKind::link)));
    EXPECT_FALSE(SeveralEntries::canMerge(entry(1, at(1), ClipKind::image)));
    EXPECT_FALSE(SeveralEntries::canMerge(entry(1, at(1), ClipKind::file)));
}
