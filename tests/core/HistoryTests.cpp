/*
 * Exercises a list of clipboard entries: how it sorts and merges them, what its changing calls
 * return, and how it is written to and read from JSON. Tests build entries from a small number, a
 * content hash and a time, run one or more operations, and compare the numbers in list order, so
 * {2, 1} means that entry 2 comes first. Calls that fail to find their entry are checked against a
 * copy taken beforehand. The JSON tests set two readers side by side: one takes the whole document
 * and throws on bad input, the other pulls it in pieces and gives nothing when it cannot read it.
 */
#include "core/History.h"
#include "core/Json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace vellumor;
using namespace std::chrono;

namespace {

// Every time is counted from midnight of one fixed day, so no result depends on the clock: at(10,
// 5) is 10:05 on that day.
Date at(int hour, int minute = 0) { return Date{sys_days{2024y / 3 / 5}} + hours{hour} + minutes{minute}; }

// The number goes into the last byte, which is the byte order() reads back. Calling it twice with
// one number has to give equal ids, because the tests build an id anew for each lookup.
UUID idNumber(std::uint8_t n) {
    UUID id;
    id.bytes[15] = n;
    return id;
}

// The one time given serves as both createdAt and copiedAt, so a later difference between them
// comes from the operation under test. The hash is taken as given and not worked out from the
// text, which lets two entries count as the same content although their texts, such as "text 1"
// and "text 3", differ.
ClipItem entry(std::uint8_t n, std::string hash, Date copiedAt, bool pinned = false) {
    return ClipItem::make(idNumber(n), ClipKind::text, "text " + std::to_string(n), {}, std::nullopt, {}, std::nullopt,
                          std::nullopt, copiedAt, copiedAt, pinned, std::move(hash));
}

// Reduces the list to the id numbers in their present order, so that one comparison covers both
// which entries are left and how they are sorted.
std::vector<std::uint8_t> order(const History& history) {
    std::vector<std::uint8_t> numbers;
    for (const auto& item : history.items) numbers.push_back(item.id.bytes[15]);
    return numbers;
}

using Order = std::vector<std::uint8_t>;

}  // namespace

TEST(History, ConstructionSortsLatestFirstAndKeepsOneEntryPerContent) {
    // Sorted by time these are 2 (11:00), 1 (10:00) and 3 (9:00). Entry 3 repeats hash h1 of the
    // later entry 1 and is dropped.
    const History history({entry(1, "h1", at(10)), entry(2, "h2", at(11)), entry(3, "h1", at(9))});
    EXPECT_EQ(order(history), (Order{2, 1}));
    EXPECT_EQ(history.version, 1);

    // On equal times the entry given first survives, and equal times keep their given order.
    EXPECT_EQ(order(History({entry(1, "h1", at(10)), entry(2, "h2", at(10)), entry(3, "h1", at(10))})), (Order{1, 2}));
    EXPECT_TRUE(History(std::vector<ClipItem>{}).isEmpty());
    EXPECT_EQ(History(std::vector<ClipItem>{}).pinnedCount(), 0u);
}

TEST(History, LookupAndCounts) {
    const History history({entry(1, "h1", at(10), true), entry(2, "h2", at(11)), entry(3, "h3", at(9), true)});
    EXPECT_EQ(history.count(), 3u);
    EXPECT_EQ(history.pinnedCount(), 2u);
    // The expected entry is built again from the same arguments, so the whole entry is compared
    // and not only its id.
    EXPECT_EQ(history.item(idNumber(3)), entry(3, "h3", at(9), true));
    EXPECT_EQ(history.item(idNumber(9)), std::nullopt);
}

TEST(History, TouchRefreshesTheEntryAndMovesItToTheFront) {
    History history({entry(1, "h1", at(10)), entry(2, "h2", at(11))});
    // Index 1 is entry 1, since entry 2 is later and sorts first. The fields are set directly
    // because entry() leaves the source empty.
    history.items[1].sourceBundleID = "org.gnome.TextEditor";
    history.items[1].sourceAppName = "Text Editor";
    history.items[1].isPinned = true;

    // A touch with an unknown hash must neither add an entry nor write its time or source
    // anywhere, which only a comparison with a full copy shows.
    const History before = history;
    EXPECT_EQ(history.touch("h9", at(12), "x", "y"), std::nullopt);
    EXPECT_EQ(history, before);

    // A clock that went backwards keeps copiedAt but still moves the entry to the front.
    const auto touched = history.touch("h1", at(8), std::nullopt, "Editor");
    ASSERT_TRUE(touched);
    EXPECT_EQ(order(history), (Order{1, 2}));
    EXPECT_EQ(history.items[0], *touched);
    EXPECT_EQ(touched->copiedAt, at(10));
    EXPECT_EQ(touched->createdAt, at(10));
    // A source argument that is null leaves the stored value, and one that is given replaces it:
    // the bundle id stays, while the name goes from "Text Editor" to "Editor".
    EXPECT_EQ(touched->sourceBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(touched->sourceAppName, "Editor");
    EXPECT_TRUE(touched->isPinned);
    EXPECT_EQ(touched->text, "text 1");

    // Here the time does move on, from 11:00 to 13:00, and entry 2 returns to the front. It never
    // had an application name, so the null argument leaves that empty.
    EXPECT_EQ(history.touch("h2", at(13), "org.kde.kate", std::nullopt)->copiedAt, at(13));
    EXPECT_EQ(history.items[0].sourceBundleID, "org.kde.kate");
    EXPECT_EQ(history.items[0].sourceAppName, std::nullopt);
}

TEST(History, InsertPlacesTheEntryByItsCopyTime) {
    History history;
    // An insert returns the entry it replaced, so four entries with different ids and hashes each
    // give nothing. The list grows as {1}, {2, 1}, {2, 1, 3} and {2, 4, 1, 3}.
    EXPECT_EQ(history.insert(entry(1, "h1", at(10))), std::nullopt);
    EXPECT_EQ(history.insert(entry(2, "h2", at(12))), std::nullopt);
    EXPECT_EQ(history.insert(entry(3, "h3", at(8))), std::nullopt);   // older than all: at the end
    EXPECT_EQ(history.insert(entry(4, "h4", at(10))), std::nullopt);  // ahead of the same time
    EXPECT_EQ(order(history), (Order{2, 4, 1, 3}));
}

TEST(History, InsertReplacesTheEntryWithTheSameContentOrIdentifier) {
    History history({entry(1, "h1", at(9), true), entry(2, "h2", at(11)), entry(3, "h3", at(12))});

    // Same content as a pinned entry: the new one keeps its own id and copy time but is
    // pinned and dates from the old one.
    ClipItem again = entry(4, "h1", at(10));
    // The creation time is spelled out so that the 9:00 found below can only have come from the
    // replaced entry.
    again.createdAt = at(10);
    const auto replaced = history.insert(again);
    EXPECT_EQ(replaced, entry(1, "h1", at(9), true));
    // The merged entry is placed by its own copy time of 10:00, behind 12:00 and 11:00. Being
    // copied again does not by itself put it first.
    EXPECT_EQ(order(history), (Order{3, 2, 4}));
    EXPECT_TRUE(history.items[2].isPinned);
    EXPECT_EQ(history.items[2].createdAt, at(9));
    EXPECT_EQ(history.items[2].copiedAt, at(10));

    // Same identifier, other content: replaced just the same.
    EXPECT_EQ(history.insert(entry(2, "h9", at(13))), entry(2, "h2", at(11)));
    // The replacement was copied at 13:00, so it now leads, although the entry it replaced stood
    // second.
    EXPECT_EQ(order(history), (Order{2, 3, 4}));
    EXPECT_EQ(history.items[0].contentHash, "h9");
}

TEST(History, InsertMergesEveryEntryItMatches) {
    // One entry shares the new entry's id, another its content: both go, or the list
    // would hold the same content twice.
    History history({entry(1, "h1", at(11)), entry(2, "h2", at(9), true), entry(3, "h3", at(10))});
    const auto replaced = history.insert(entry(2, "h1", at(12)));
    // Two entries leave the list but a single one is returned: entry 1, which shares the hash and
    // also stands first of the two.
    EXPECT_EQ(replaced, entry(1, "h1", at(11)));
    EXPECT_EQ(order(history), (Order{2, 3}));
    EXPECT_EQ(history.items[0].contentHash, "h1");
    // The pin and the creation time come from entry 2, the other one removed. Of the creation
    // times 9:00, 11:00 and 12:00 the earliest is kept, so merging loses neither a pin nor the age
    // of the content.
    EXPECT_TRUE(history.items[0].isPinned);
    EXPECT_EQ(history.items[0].createdAt, at(9));
}

TEST(History, MarkUsedDeleteAndPin) {
    History history({entry(1, "h1", at(10)), entry(2, "h2", at(11))});
    const History before = history;
    EXPECT_FALSE(history.markUsed(idNumber(9), at(12)));
    EXPECT_EQ(history.deleteItem(idNumber(9)), std::nullopt);
    EXPECT_THROW(history.setPinned(true, idNumber(9)), HistoryError);
    // EXPECT_THROW looks only at the type of the exception. The second call catches it to compare
    // the reason it carries.
    try {
        history.setPinned(true, idNumber(9));
    } catch (const HistoryError& error) {
        EXPECT_EQ(error, HistoryError(HistoryError::notFound));
    }
    // None of the calls with an unknown id may have altered the list, whether they report it by
    // false, by an empty result or by throwing.
    EXPECT_EQ(history, before);

    // As with touch, a time earlier than the stored one moves the entry to the front but leaves
    // copiedAt at 10:00.
    EXPECT_TRUE(history.markUsed(idNumber(1), at(9)));
    EXPECT_EQ(order(history), (Order{1, 2}));
    EXPECT_EQ(history.items[0].copiedAt, at(10));
    EXPECT_TRUE(history.markUsed(idNumber(2), at(12)));
    EXPECT_EQ(history.items[0].copiedAt, at(12));

    history.setPinned(true, idNumber(1));
    // Pinning a pinned entry must not throw, and neither call may move it: the order {2, 1} is
    // still the one left by the last markUsed.
    history.setPinned(true, idNumber(1));
    EXPECT_EQ(order(history), (Order{2, 1}));
    EXPECT_TRUE(history.items[1].isPinned);
    history.setPinned(false, idNumber(1));
    EXPECT_FALSE(history.items[1].isPinned);

    EXPECT_EQ(history.deleteItem(idNumber(2))->contentHash, "h2");
    EXPECT_EQ(order(history), (Order{1}));
}

TEST(History, ClearKeepsPinnedEntriesOnlyWhenAsked) {
    const History mixed({entry(1, "h1", at(13)), entry(2, "h2", at(12), true), entry(3, "h3", at(11)),
                         entry(4, "h4", at(10), true)});
    History history = mixed;
    // clear() returns the removed entries as a plain vector. Wrapping it in a History lets order()
    // read it, but also sorts it, so this shows which entries were removed and not the order they
    // came in.
    EXPECT_EQ(order(History(history.clear(true))), (Order{1, 3}));
    EXPECT_EQ(order(history), (Order{2, 4}));
    // Only pinned entries are left by now, so clearing again finds nothing to remove.
    EXPECT_TRUE(history.clear(true).empty());
    EXPECT_EQ(history.count(), 2u);

    history = mixed;
    const auto removed = history.clear(false);
    // Without the wish to keep pinned entries all four are returned, and comparing the vectors
    // directly also fixes their order.
    EXPECT_EQ(removed, mixed.items);
    EXPECT_TRUE(history.isEmpty());
}

TEST(History, PruneRemovesUnpinnedEntriesCopiedBeforeTheCutoff) {
    const Calendar utc{"UTC"};
    const Date now = at(12);
    // In UTC a day is always 24 hours long, so the limit that prune() works out from the calendar
    // can be written here as a plain subtraction.
    const Date cutoff = now - hours{24};
    // The four entries surround the limit. Entry 1 lies exactly on it and stays, entry 2 is one
    // millisecond older and goes, entry 3 is a year old but pinned and stays, and entry 4 is old
    // and unpinned and goes.
    History history({entry(1, "h1", cutoff), entry(2, "h2", cutoff - milliseconds{1}),
                     entry(3, "h3", now - days{365}, true), entry(4, "h4", now - days{400})});

    // Works on a copy so that the pruning by day below still starts from all four entries.
    History forever = history;
    EXPECT_TRUE(forever.prune(now, Retention::forever, utc).empty());
    EXPECT_EQ(forever, history);

    const auto removed = history.prune(now, Retention::day, utc);
    EXPECT_EQ(order(History(removed)), (Order{2, 4}));
    EXPECT_EQ(order(history), (Order{1, 3}));
}

TEST(HistoryJson, DocumentsReadWithTheirVersionAndANormalisedList) {
    const auto decode = [](std::string_view json) { return JsonDecoder().decode<History>(json); };
    // The items are written before the version. The reader that works in pieces depends on this
    // layout, as the last test of this file shows.
    EXPECT_EQ(JsonEncoder(false).encode(History{}), R"({"items":[],"version":1})");

    // A version in the document is kept even if it is not the current one. One that is missing or
    // null becomes 1, and a list that is missing or null becomes empty.
    EXPECT_EQ(decode(R"({"version":7,"items":[]})").version, 7);
    EXPECT_EQ(decode(R"({"items":[]})").version, 1);
    EXPECT_EQ(decode(R"({"version":null,"items":null})"), History{});
    EXPECT_EQ(decode(R"({"version":3})").count(), 0u);

    History history({entry(1, "h1", at(10), true), entry(2, "h2", at(11))});
    history.version = 2;
    EXPECT_EQ(decode(JsonEncoder(false).encode(history)), history);

    // Out of order and with a duplicate, as a hand-edited file might be.
    History messy;
    messy.version = 5;
    // Assigning the list directly goes round the sorting and merging of the constructor, so the
    // encoder writes the disorder out as it stands.
    messy.items = {entry(1, "h1", at(9)), entry(2, "h2", at(11)), entry(3, "h1", at(10))};
    const History read = decode(JsonEncoder(false).encode(messy));
    EXPECT_EQ(read.version, 5);
    // Reading sorts before it drops duplicates: entry 3 wins hash h1 with its 10:00 over the 9:00
    // of entry 1, although entry 1 comes first in the document.
    EXPECT_EQ(order(read), (Order{2, 3}));

    // Missing defaults are forgiven but wrong types are not: an entry without its required fields,
    // an object for the list, a string or a fraction for the version, and an array at the top
    // level each have to throw.
    for (auto bad : {R"({"items":[{"kind":"text"}]})", R"({"items":{}})", R"({"version":"1","items":[]})",
                     R"({"version":1.5})", "[]"})
        EXPECT_THROW(decode(bad), DecodingError) << bad;
}

namespace {

// The document read in pieces of at most `pieceBytes`.
std::optional<History> readInPieces(std::string_view document, std::size_t pieceBytes) {
    std::size_t at = 0;
    return decodeHistoryInPieces(
        [&](char* into, std::size_t room) {
            // Gives the smallest of the room offered, the piece size and what is left. Once the
            // document is used up this is 0, and `at` never passes its end.
            const std::size_t count = std::min({room, pieceBytes, document.size() - at});
            std::memcpy(into, document.data() + at, count);
            at += count;
            return count;
        },
        document.size());
}

// Turns the exception into an empty result, so that both readers report failure alike and can be
// compared.
std::optional<History> readWhole(std::string_view document) {
    try {
        return JsonDecoder().decode<History>(document);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

// The hash and the minute both follow from the number, so entries never merge, even with equal
// texts, and a higher number sorts further to the front.
ClipItem entryWithText(std::uint8_t n, std::string text) {
    ClipItem item = entry(n, "h" + std::to_string(n), at(10, n));
    item.text = std::move(text);
    return item;
}

}  // namespace

TEST(HistoryJson, ADocumentReadInPiecesGivesWhatReadingItWholeGives) {
    // Texts that a scan for the ends of entries could lose its way in, one longer than
    // the window the pieces are read into.
    History history({entryWithText(1, R"(quote " and {brace} [bracket])"), entryWithText(2, R"(ends in \)"),
                     entryWithText(3, "\\\"\\\\\" nested \"{\" \u00e9\u4e2d\U0001F600"), entryWithText(4, ""),
                     entryWithText(5, std::string(600'000, '"') + "}")});
    // Index 0 is entry 5, the latest at 10:05, which also holds the longest text. Each of its
    // 600,000 quotes needs an escape, so it fills at least 1.2 million bytes of JSON. The paths
    // add closing brackets that stand inside strings and must not end anything.
    history.items[0].filePaths = {"/tmp/a]", "/tmp/b}"};
    history.version = 3;
    const std::string documents[] = {JsonEncoder(false).encode(history), "\n " + JsonEncoder(true).encode(history) + " \n",
                                     R"({"items":[]})", R"( { "items" : [ ] , "version" : 7 } )",
                                     JsonEncoder(false).encode(History({entry(9, "h", at(9))})),
                                     // As in any reading, the first of two lists counts.
                                     R"({"items":[],"items":[)" + JsonEncoder(false).encode(entry(9, "h", at(9))) + "]}"};
    for (const std::string& document : documents) {
        const std::optional<History> whole = readWhole(document);
        ASSERT_TRUE(whole) << document.substr(0, 200);
        // Pieces of one byte put a break at every possible place, also inside an escape or a
        // character of several bytes. The largest size lets the reader's own room set the limit.
        for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{7}, std::size_t{1} << 20}) {
            const std::optional<History> pieces = readInPieces(document, pieceBytes);
            ASSERT_TRUE(pieces) << document.substr(0, 200) << " in pieces of " << pieceBytes;
            EXPECT_EQ(*pieces, *whole) << document.substr(0, 200) << " in pieces of " << pieceBytes;
        }
    }
    // Two readings that agree could both have lost the version, so it is also checked against the
    // number written: 3 from the encoder and 7 from the document with spaces.
    EXPECT_EQ(readInPieces(documents[0], 4096)->version, 3);
    EXPECT_EQ(readInPieces(documents[3], 4096)->version, 7);
}

TEST(HistoryJson, ADocumentLaidOutOtherwiseOrDamagedIsLeftToAWholeReading) {
    const std::string entry1 = JsonEncoder(false).encode(entry(1, "h1", at(10)));
    const std::string entry2 = JsonEncoder(false).encode(entry(2, "h2", at(11)));
    const std::string items = "[" + entry1 + "," + entry2 + "]";
    // The order the encoder uses, items first. The entries below are variations of this one
    // document, so each fails for the single thing changed in it.
    const std::string valid = R"({"items":)" + items + R"(,"version":1})";
    const std::string notRead[] = {
        // Other layouts, which a whole reading takes.
        R"({"version":2,"items":)" + items + "}",
        R"({"items":null})",
        "\xEF\xBB\xBF" + valid,
        // Damage.
        R"({"items":[)" + entry1 + "," + entry2 + ",]}",
        R"({"items":[)" + entry1 + entry2 + "]}",
        R"({"items":[)" + entry1 + ",1]}",
        R"({"items":[)" + entry1 + R"(,{"kind":"text"}]})",
        R"({"items":[{"text":"\x"}]})",
        "{\"items\":[{\"text\":\"\xC3\x28\"}]}",
        R"({"items":[{]]})",
        valid + "}",
        valid + " x",
        R"({"items":[],"version":"1"})",
    };
    // Small pieces spread the damage over several reads and large ones deliver it at once. The
    // answer must be empty either way, and never a list of the entries read before the damage.
    for (const std::string& document : notRead)
        for (const std::size_t pieceBytes : {std::size_t{3}, std::size_t{1} << 20})
            EXPECT_FALSE(readInPieces(document, pieceBytes)) << document << " in pieces of " << pieceBytes;
    // An empty result is therefore no proof of damage: the document with its version first reads
    // well as a whole, so a caller has to try that before giving it up.
    ASSERT_TRUE(readWhole(notRead[0]));
    EXPECT_EQ(readWhole(notRead[0])->version, 2);

    // Every document cut short.
    ASSERT_TRUE(readInPieces(valid, 5));
    // The complete document was read just above, so each failure here is due to the cut alone. The
    // lengths run from the empty document to the one that lacks only its closing brace.
    for (std::size_t length = 0; length < valid.size(); ++length)
        EXPECT_FALSE(readInPieces(std::string_view(valid).substr(0, length), 5)) << valid.substr(0, length);
}
