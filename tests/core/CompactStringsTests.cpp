/*
 * Checks two compact string types used in history entries: one for content hashes, one for
 * optional names that repeat often. Both must behave like the plain strings they replace, so the
 * tests compare text, size, emptiness and equality, also after copies and moves. Beyond that, a
 * hash must survive reading and writing an entry whatever its shape, and must spread well over a
 * table. Equal names share one stored text, which copies on several threads may use and drop at
 * once.
 */
#include "core/CompactStrings.h"
#include "core/Json.h"
#include "core/Models.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <thread>
#include <vector>

using namespace vellumor;

namespace {

// Any 64 lower-case digits would do, but the last one must be neither "3" nor "A", because a test
// below puts those in its place to get a different hash.
const std::string digest = "401ab1afb9baf842e62f17dc61025887371f5998f4ac4540959e66505c0a5fa2";

}  // namespace

TEST(PackedHash, EveryTextComesBackAsItWasGiven) {
    // Cases around the regular shape, a letter, a colon and 64 lower-case digits. The last has the
    // right length of 66 but a zero byte for its first digit; the explicit length 3 keeps that
    // byte in the string.
    const std::string cases[] = {
        "t:" + digest,  // the shape this program makes
        "i:" + digest,
        "",
        "T:" + digest.substr(0, 63) + "A",  // an upper-case digit
        "t:" + digest + "0",                // one digit too many
        "t:" + digest.substr(1),            // one too few
        "tt" + digest,                      // no colon
        "t:" + digest.substr(0, 63) + "g",  // not a digit
        "0F8FAD5B-D9CB-469F-A165-70867728950E",  // an old entry's identifier stands in for it
        std::string("t:\0", 3) + digest.substr(1),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        const PackedHash hash(text);
        EXPECT_EQ(hash.string(), text);
        EXPECT_EQ(hash.size(), text.size());
        EXPECT_EQ(hash.empty(), text.empty());
        EXPECT_TRUE(hash == text);
        const PackedHash copy = hash;
        EXPECT_EQ(copy, hash);
        // Equal values must have equal table hashes, or a lookup with a copy would miss the entry.
        EXPECT_EQ(copy.tableHash(), hash.tableHash());
    }
}

TEST(PackedHash, HashesThatDifferAnywhereAreNotEqual) {
    const PackedHash text("t:" + digest);
    const std::string others[] = {"i:" + digest, "t:" + digest.substr(0, 63) + "3", "t:" + digest.substr(0, 63) + "A",
                                  "t:" + digest + "0", ""};
    for (const std::string& other : others) {
        SCOPED_TRACE(other);
        // The comparison is checked between two hashes and against plain text from both sides,
        // since these may take different paths.
        EXPECT_FALSE(text == PackedHash(other));
        EXPECT_FALSE(text == other);
        EXPECT_FALSE(PackedHash(other) == "t:" + digest);
    }
}

TEST(PackedHash, CopiesAndMovesKeepTheirOwnText) {
    PackedHash other("not a digest");
    PackedHash copy = other;
    PackedHash moved = std::move(other);
    // A moved-from hash is empty, which is more than the language asks of a moved-from object.
    EXPECT_TRUE(other.empty());
    // Puts a regular hash over a plain text; the text moved out earlier must not change with it.
    copy = PackedHash("t:" + digest);
    EXPECT_EQ(moved.string(), "not a digest");
    moved = copy;
    EXPECT_EQ(moved.string(), "t:" + digest);
    copy = moved;  // packed over packed
    EXPECT_EQ(copy, moved);
}

TEST(PackedHash, AnEntryWritesBackTheHashItWasReadWith) {
    // Histories written by other versions may hold hashes of other shapes.
    for (const std::string& hash : {"t:" + digest, "T:" + digest, std::string("custom hash")}) {
        SCOPED_TRACE(hash);
        const std::string json = R"({"contentHash":")" + hash +
                                 R"(","createdAt":"2024-05-01T10:00:00.000Z","id":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
                                 R"("kind":"text","text":"x"})";
        const ClipItem item = JsonDecoder().decode<ClipItem>(json);
        EXPECT_EQ(item.contentHash.string(), hash);
        // The search text has no space after the colon, so it relies on the encoder writing none.
        EXPECT_NE(JsonEncoder(false).encode(item).find(R"("contentHash":")" + hash + '"'), std::string::npos);
    }
}

TEST(SharedString, ReadsLikeAnOptionalString) {
    const SharedString none;
    // Made from an empty view, this has a value, the empty text; only the default-made one above
    // has none.
    const SharedString empty(std::string_view{});
    const SharedString name("Text Editor");
    EXPECT_FALSE(none.has_value());
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(none.optional(), std::nullopt);
    EXPECT_TRUE(empty.has_value());
    EXPECT_EQ(empty, std::optional<std::string>(""));
    EXPECT_NE(empty, none);
    EXPECT_EQ(*name, "Text Editor");
    EXPECT_EQ(name->size(), 11u);
    EXPECT_EQ(name.optional(), std::optional<std::string>("Text Editor"));
    EXPECT_EQ(SharedString(std::optional<std::string>("Text Editor")), name);
    EXPECT_NE(SharedString("Terminal"), name);
    EXPECT_FALSE(none == "");
}

TEST(SharedString, EqualNamesMadeOneAfterAnotherShareOneText) {
    const SharedString first("org.gnome.TextEditor");
    const SharedString again("org.gnome.TextEditor");
    const SharedString copy = first;
    // Compares addresses, not letters: the second name must point at the text the first one
    // already holds.
    EXPECT_EQ(&*again, &*first);
    EXPECT_EQ(&*copy, &*first);
}

TEST(SharedString, CopiesMayBeDroppedOnAnyThread) {
    std::vector<SharedString> names;
    for (int i = 0; i < 1000; ++i) names.emplace_back("Application " + std::to_string(i % 20));
    std::vector<SharedString> copies = names;
    // The thread gets its own vector by move, so the threads share no vector, just the texts
    // behind the names.
    std::thread other([moved = std::move(copies)]() mutable {
        std::vector<SharedString> more = moved;
        for (int i = 0; i < 1000; ++i) more.emplace_back("Application " + std::to_string(i % 20));
    });
    // Runs while the other thread may still be copying and making equal names, so the shared texts
    // are released from both sides at once.
    names.clear();
    other.join();
    EXPECT_EQ(SharedString("Application 3"), "Application 3");
}

TEST(PackedHash, HashesAlikeInMostDigitsStillSpreadOverATable) {
    // A table of 4,096 places takes the low bits: hashes that differ only at the start or
    // only at the end of their digits must not crowd into a few places.
    for (const bool atTheEnd : {true, false}) {
        SCOPED_TRACE(atTheEnd ? "differing at the end" : "differing at the start");
        std::set<std::size_t> places;
        for (unsigned n = 0; n < 4096; ++n) {
            char number[9];
            std::snprintf(number, sizeof number, "%08x", n);
            const std::string zeros(56, '0');
            // Eight digits of number and 56 zeros make 64 digits, the regular shape; the mask
            // keeps the low 12 bits, a place from 0 to 4095.
            places.insert(PackedHash("t:" + (atTheEnd ? zeros + number : number + zeros)).tableHash() & 4095);
        }
        // Throwing 4,096 hashes evenly into 4,096 places leaves about 37 percent empty, hence some
        // 2,600 used; the lower bound leaves room for chance.
        EXPECT_GT(places.size(), 2000u);  // about 2,600 for an even spread
    }
}
