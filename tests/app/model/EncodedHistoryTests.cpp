/*
 * Checks that the document EncodedHistory builds equals, byte for byte, what Store::encode writes
 * for the same history. A snapshot hands over its text in two parts: pieces, taken in order, and
 * the entries added on top, which belong at the offset onTopAt(). It is made either at once by
 * snapshot() on an object kept between changes, or in slices by calling continueSnapshot() until
 * it returns true. The slices here get a deadline long past, so each call stops as early as it
 * may. Entries inserted between slices must be reported through addedOnTop() before the next
 * slice.
 */
#include "app/model/EncodedHistory.h"

#include <gtest/gtest.h>

#include <random>

#include "ModelTestSupport.h"
#include "core/Store.h"

namespace vellumor::testing {
namespace {

using namespace std::chrono;

// The text holds quotes, slashes and a non-ASCII letter, so the comparison covers characters that
// need care in encoding. A different n gives a different text and so a different content hash,
// which is why the tests number later entries from 1000 or 100'000.
ClipItem entry(int n, Date at) {
    const std::string text = "entry " + std::to_string(n) + " \"quoted\" /path/ ü";
    return ClipItem::make(UUID::random(), ClipKind::text, text, {}, std::nullopt, {}, "org.example.App", "App", at,
                          std::nullopt, false, ContentHash::text(text));
}

// The document a complete snapshot makes: the pieces not yet taken joined, and the
// entries added on top in their place.
std::string documentOf(EncodedHistory::Snapshot& snapshot) {
    std::string document;
    for (const std::string& piece : snapshot.takePieces()) document += piece;
    // The offset counts from the start of the whole document, so this is right only if no pieces
    // were taken from the snapshot earlier.
    return document.insert(snapshot.onTopAt(), snapshot.onTop());
}

// Accepts a temporary, which cannot bind to the overload above. The named parameter is an lvalue,
// so the call goes to that overload and does not recurse.
std::string documentOf(EncodedHistory::Snapshot&& snapshot) { return documentOf(snapshot); }

// A snapshot taken a slice per call, each slice's time already up.
std::string slicedDocument(const History& history) {
    EncodedHistory::Snapshot snapshot;
    // Starts at 1 because the loop body does not run for the last call, the one that returns true.
    int calls = 1;
    while (!EncodedHistory::continueSnapshot(snapshot, history, steady_clock::time_point::min())) ++calls;
    // Checked in both directions: 45 entries must be done in one call, 64 or more must take
    // several.
    EXPECT_EQ(calls > 1, history.count() >= 64) << "each slice writes some entries, and stops";
    return documentOf(snapshot);
}

// Whatever happens to the history between saves, the snapshot, at once or in slices,
// is exactly the document the store would write.
TEST(EncodedHistoryTest, WritesTheStoresDocumentThroughEveryKindOfChange) {
    // A fixed seed gives the same changes in every run, so a failing step can be repeated.
    std::mt19937 random(7);
    const Date start = Date{sys_days{2025y / 1 / 1}};
    History history;
    // One object serves all the steps, so anything it keeps from an earlier snapshot is put to the
    // test by the next change.
    EncodedHistory encoded;
    EXPECT_EQ(documentOf(encoded.snapshot(history)), Store::encode(history));
    for (int i = 0; i < 40; ++i) history.insert(entry(i, start + minutes{i}));
    EXPECT_EQ(documentOf(encoded.snapshot(history)), Store::encode(history));

    for (int step = 0; step < 300; ++step) {
        // The first 40 entries end at minute 39, so times from one hour on, rising with each step,
        // are later than all before them.
        const Date now = start + hours{1} + minutes{step};
        // A copy, not a reference, since the changes below may move or remove the very item it was
        // taken from.
        const ClipItem some = history.items[random() % history.items.size()];
        switch (random() % 6) {
        case 0: history.insert(entry(1000 + step, now)); break;
        case 1: history.touch(some.contentHash.string(), now, std::string("org.other.App"), std::string("Other")); break;
        case 2: history.setPinned(!some.isPinned, some.id); break;
        case 3: history.markUsed(some.id, now); break;
        case 4:
            // At least five entries remain, so the modulo above never divides by zero.
            if (history.count() > 5) history.deleteItem(some.id);
            break;
        case 5: history.touch(some.contentHash.string(), now, std::nullopt, std::nullopt); break;
        }
        ASSERT_EQ(documentOf(encoded.snapshot(history)), Store::encode(history)) << "after step " << step;
        if (step % 10 == 0) {
            ASSERT_EQ(slicedDocument(history), Store::encode(history)) << "after step " << step;
        }
    }
}

// New entries put on top between slices go before what was written, in their order.
TEST(EncodedHistoryTest, ASnapshotInSlicesTakesAlongEntriesAddedOnTop) {
    struct Case {
        const char* name;
        std::vector<int> addedAfterSlice;  // how many entries are added after each slice
    };
    const Case cases[] = {
        {"one after the first slice", {1}},
        {"several at once", {4}},
        {"some after each of several slices", {2, 1, 3}},
        {"none, then some", {0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Date start = Date{sys_days{2025y / 1 / 1}};
        History history;
        // Enough entries that the snapshot is still unfinished after three slices, as the
        // assertion in the loop requires.
        for (int i = 0; i < 300; ++i) history.insert(entry(i, start + minutes{i}));
        EncodedHistory::Snapshot snapshot;
        int added = 0;
        for (const int count : c.addedAfterSlice) {
            ASSERT_FALSE(EncodedHistory::continueSnapshot(snapshot, history, steady_clock::time_point::min()));
            for (int i = 0; i < count; ++i, ++added)
                history.insert(entry(1000 + added, start + days{1} + minutes{added}));
            // Reported after the insertion and before the next slice, also when the count is 0.
            // For {2, 1, 3} the calls report six entries in all, and the document must hold 306.
            EncodedHistory::addedOnTop(snapshot, std::size_t(count));
        }
        while (!EncodedHistory::continueSnapshot(snapshot, history, steady_clock::time_point::min())) {
        }
        EXPECT_EQ(documentOf(snapshot), Store::encode(history));
    }
}

TEST(EncodedHistoryTest, ASnapshotStaysAsItWasWhenTheHistoryChangesLater) {
    History history;
    history.insert(entry(1, Date{sys_days{2025y / 1 / 1}}));
    EncodedHistory encoded;
    EncodedHistory::Snapshot before = encoded.snapshot(history);
    // Encoded before the changes below, so it records the state the first snapshot has to keep.
    const std::string document = Store::encode(history);
    history.setPinned(true, history.items[0].id);
    history.insert(entry(2, Date{sys_days{2025y / 1 / 2}}));
    // The result is dropped on purpose: the call brings the encoder up to date, which must not
    // alter the snapshot handed out earlier.
    encoded.snapshot(history);
    EXPECT_EQ(documentOf(before), document);
}

// A long history's document is handed over a megabyte or so at a time, never whole,
// also while entries are added on top.
TEST(EncodedHistoryTest, ALongDocumentComesInPiecesOfAboutAMegabyte) {
    const Date start = Date{sys_days{2025y / 1 / 1}};
    std::vector<ClipItem> items;
    for (int i = 0; i < 30'000; ++i) items.push_back(entry(i, start + seconds{i}));
    History history(std::move(items));
    EncodedHistory::Snapshot snapshot;
    std::string document;
    std::size_t pieces = 0, added = 0;
    // Collects the pieces as they become ready, and checks that each exceeds the nominal size by
    // no more than 1024 bytes.
    const auto take = [&] {
        for (const std::string& piece : snapshot.takePieces()) {
            EXPECT_LE(piece.size(), EncodedHistory::pieceBytes + 1024);
            document += piece;
            ++pieces;
        }
    };
    while (!EncodedHistory::continueSnapshot(snapshot, history, steady_clock::time_point::min())) {
        take();
        // Three entries arrive after the first three unfinished slices, when earlier pieces may
        // already have been handed over, so they can reach the document only through onTop().
        if (added < 3) {
            history.insert(entry(100'000 + int(added), start + days{1} + minutes{int(added)}));
            EncodedHistory::addedOnTop(snapshot, 1);
            ++added;
        }
    }
    // Fetches what the final call produced, since the loop ends before taking it.
    take();
    EXPECT_EQ(added, 3u);
    // The division rounds down: a document of three and a half times pieceBytes needs at least 3
    // pieces.
    EXPECT_GE(pieces, document.size() / EncodedHistory::pieceBytes);
    EXPECT_GT(pieces, 1u);
    // The test joined every piece itself, so the offset still fits although the snapshot has none
    // left.
    EXPECT_EQ(document.insert(snapshot.onTopAt(), snapshot.onTop()), Store::encode(history));
}

}  // namespace
}  // namespace vellumor::testing
