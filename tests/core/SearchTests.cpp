#include "core/Search.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace vellumor;

namespace {

UUID idFor(int number) {
    UUID id;
    id.bytes[3] = static_cast<std::uint8_t>(number);
    id.bytes[15] = static_cast<std::uint8_t>(number);
    return id;
}

ClipItem item(int number, ClipKind kind, std::string text, std::optional<std::string> appName = std::nullopt,
              bool pinned = false) {
    ClipItem clip;
    clip.id = idFor(number);
    clip.kind = kind;
    clip.text = std::move(text);
    clip.sourceAppName = std::move(appName);
    clip.isPinned = pinned;
    return clip;
}

ClipItem textItem(int number, std::string text, std::optional<std::string> appName = std::nullopt) {
    return item(number, ClipKind::text, std::move(text), std::move(appName));
}

std::string repeated(std::string_view piece, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += piece;
    }
    return result;
}

// The texts of the results, in result order.
std::vector<std::string> found(const SearchIndex& index, std::string_view query, const std::vector<ClipItem>& items,
                               ClipFilter filter = ClipFilter::all) {
    std::vector<std::string> texts;
    for (const ClipItem& clip : index.results(query, filter, items)) {
        texts.push_back(clip.text);
    }
    return texts;
}

bool finds(std::string_view query, std::string text) {
    const std::vector<ClipItem> items{textItem(1, std::move(text))};
    return !SearchIndex(items).results(query, ClipFilter::all, items).empty();
}

}  // namespace

TEST(ClipFilter, CodesRoundTripAndUnknownCodesGiveNoFilter) {
    const std::vector<std::string_view> codes{"all", "pinned", "text", "links", "images", "files"};
    ASSERT_EQ(allClipFilters.size(), codes.size());
    for (std::size_t i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(rawValue(allClipFilters[i]), codes[i]);
        EXPECT_EQ(fromRawValue<ClipFilter>(codes[i]), allClipFilters[i]);
    }
    EXPECT_EQ(fromRawValue<ClipFilter>("Text"), std::nullopt);
    EXPECT_EQ(fromRawValue<ClipFilter>("link"), std::nullopt);
    EXPECT_EQ(fromRawValue<ClipFilter>(""), std::nullopt);
}

TEST(ClipFilter, ChipTitles) {
    const std::vector<std::pair<std::string_view, std::string_view>> titles{
        {"All", "Alles"},   {"Pinned", "Vastgezet"},  {"Text", "Tekst"},
        {"Links", "Links"}, {"Images", "Afbeeldingen"}, {"Files", "Bestanden"}};
    for (std::size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(text(titleKey(allClipFilters[i]), AppLanguage::en), titles[i].first);
        EXPECT_EQ(text(titleKey(allClipFilters[i]), AppLanguage::nl), titles[i].second);
    }
}

TEST(ClipFilter, MatchesByKindAndPin) {
    const ClipItem pinnedText = item(1, ClipKind::text, "a", std::nullopt, true);
    const ClipItem link = item(2, ClipKind::link, "https://example.com");
    const ClipItem image = item(3, ClipKind::image, "");
    const ClipItem pinnedFile = item(4, ClipKind::file, "", std::nullopt, true);
    const std::vector<ClipItem> all{pinnedText, link, image, pinnedFile};
    struct Case {
        ClipFilter filter;
        std::vector<bool> expected;
    };
    const std::vector<Case> cases{
        {ClipFilter::all, {true, true, true, true}},     {ClipFilter::pinned, {true, false, false, true}},
        {ClipFilter::text, {true, false, false, false}}, {ClipFilter::links, {false, true, false, false}},
        {ClipFilter::images, {false, false, true, false}}, {ClipFilter::files, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            EXPECT_EQ(matches(c.filter, all[i]), c.expected[i]) << rawValue(c.filter) << " item " << i;
        }
    }
}

TEST(SearchFold, IgnoresCaseDiacriticsAndWidth) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Résumé", "resume"},
        {"RESUME", "resume"},
        {"\u00C4 \u00E4 a", "a a a"},
        {"\uFF21\uFF42\uFF43", "abc"},              // full-width letters
        {"Stra\u00DFe", "strasse"},
        {"\u0130stanbul", "istanbul"},              // capital I with dot
        {"\u2460 \uFB01", "1 fi"},                  // circled digit, ligature
        {"Ça\u00A0va\u3000bien", "ca va bien"},     // no-break and ideographic space
        {"ΆΣΤΡΟ", "αστρο"},
        {"", ""},
    };
    for (const auto& [text, folded] : cases) {
        EXPECT_EQ(SearchIndex::fold(text), folded) << text;
    }
}

TEST(SearchFold, CanonicallyEquivalentTextsFoldAlike) {
    const std::vector<std::pair<std::string, std::string>> pairs{
        {"e\u0301", "\u00E9"},                  // combining accent and precomposed letter
        {"\u1100\u1161", "\uAC00"},             // conjoining jamo and Hangul syllable
        {"\u212B", "\u00C5"},                   // angstrom sign and A with ring
    };
    for (const auto& [a, b] : pairs) {
        EXPECT_EQ(SearchIndex::fold(a), SearchIndex::fold(b)) << a;
    }
    // Long ASCII stretches around the non-ASCII parts fold the same as short ones.
    const std::string padding = repeated("Lorem Ipsum ", 4);
    EXPECT_EQ(SearchIndex::fold(padding + "Cafe\u0301 " + padding + "\u00C9TÉ" + padding),
              SearchIndex::fold(padding) + "cafe " + SearchIndex::fold(padding) + "ete" + SearchIndex::fold(padding));
}

TEST(SearchFold, DoesNotFollowTheUserLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("tr", "TR"), status);
    const std::string folded = SearchIndex::fold("TITLE");
    icu::Locale::setDefault(saved, status);
    EXPECT_EQ(folded, "title");
}

TEST(SearchTokens, SplitFoldedQueryAtWhiteSpace) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases{
        {"", {}},
        {" \t\n ", {}},
        {"\u3000\u00A0", {}},
        {"Foo", {"foo"}},
        {"  Foo   BAR\t", {"foo", "bar"}},
        {"pas\u2028wor\u3000d", {"pas", "wor", "d"}},
        {"Crème brûlée", {"creme", "brulee"}},
    };
    for (const auto& [query, tokens] : cases) {
        EXPECT_EQ(SearchIndex::tokens(query), tokens) << query;
    }
}

TEST(SearchEntry, BuildsSourcesByKind) {
    ClipItem files = item(1, ClipKind::file, "");
    files.filePaths = {"/Users/x/A.pdf", "/Users/x/b.png", "/Users/x/Folder/"};
    files.sourceAppName = "Finder";
    EXPECT_EQ(SearchIndex::entry(files).primary,
              "a.pdf\nb.png\nfolder\n/users/x/a.pdf\n/users/x/b.png\n/users/x/folder/");
    EXPECT_EQ(SearchIndex::entry(files).secondary, "finder");

    const ClipItem image = item(2, ClipKind::image, "", "Prévisualisation");
    EXPECT_EQ(SearchIndex::entry(image).primary, "");
    EXPECT_EQ(SearchIndex::entry(image).secondary, "previsualisation");

    const ClipItem link = item(3, ClipKind::link, "HTTPS://Example.COM");
    EXPECT_EQ(SearchIndex::entry(link).primary, "https://example.com");
    EXPECT_EQ(SearchIndex::entry(link).secondary, "");
}

TEST(SearchEntry, KeepsOnlyTheFirst20000Characters) {
    // Characters, not bytes: each "é" is two bytes, and "e" with a combining accent three.
    const std::string inside = repeated("é", 19993) + " needle";
    const std::string outside = repeated("e\u0301", 19994) + " needle";
    EXPECT_EQ(SearchIndex::entry(textItem(1, inside)).primary, repeated("e", 19993) + " needle");
    EXPECT_EQ(SearchIndex::entry(textItem(2, outside)).primary, repeated("e", 19994) + " needl");

    const std::vector<ClipItem> items{textItem(1, inside), textItem(2, outside),
                                      textItem(3, repeated("x", 20000) + " needle")};
    EXPECT_EQ(found(SearchIndex(items), "needle e", items), std::vector<std::string>{inside});
    EXPECT_EQ(found(SearchIndex(items), "needle", items), std::vector<std::string>{inside});
}

TEST(SearchResults, EmptyQueryGivesTheFilteredListInOrder) {
    const std::vector<ClipItem> items{item(1, ClipKind::text, "b", std::nullopt, true), item(2, ClipKind::image, ""),
                                      item(3, ClipKind::text, "a"), item(4, ClipKind::link, "c", std::nullopt, true)};
    const SearchIndex index(items);
    for (const std::string_view query : {"", "   ", "\t\n"}) {
        EXPECT_EQ(found(index, query, items), (std::vector<std::string>{"b", "", "a", "c"}));
        EXPECT_EQ(found(index, query, items, ClipFilter::pinned), (std::vector<std::string>{"b", "c"}));
        EXPECT_EQ(found(index, query, items, ClipFilter::text), (std::vector<std::string>{"b", "a"}));
    }
}

TEST(SearchResults, RanksStartThenWordStartThenInsideThenApplicationName) {
    const std::vector<ClipItem> items{
        textItem(1, "no match here"),
        textItem(2, "the app knows", "1Password"),
        textItem(3, "bypass"),
        textItem(4, "my password"),
        textItem(5, "Password123"),
    };
    const SearchIndex index(items);
    EXPECT_EQ(found(index, "pass", items),
              (std::vector<std::string>{"Password123", "my password", "bypass", "the app knows"}));
    EXPECT_EQ(found(index, "PASS", items, ClipFilter::pinned), std::vector<std::string>{});
}

TEST(SearchResults, EveryTokenMustMatchAndPointsAdd) {
    const std::vector<ClipItem> items{
        textItem(1, "password"),           // 4 + 2
        textItem(2, "work pass"),          // 3 + 4
        textItem(3, "passage only"),       // "wor" is missing
        textItem(4, "a sword", "Compass"), // 1 + 2
    };
    const SearchIndex index(items);
    EXPECT_EQ(found(index, "pas wor", items), (std::vector<std::string>{"work pass", "password", "a sword"}));
}

TEST(SearchResults, PointsFollowWhereTheTokenBegins) {
    // Each text is ranked after three controls that score 4, 3 and 2 for "pass"; equal
    // scores keep the given order, so the text lands right after the control it ties with.
    struct Case {
        std::string text;
        int points;
    };
    const std::vector<Case> cases{
        {"  \n\tpassword", 4},         // the first character that is not white space
        {"\u2028\u00A0passport", 4},   // line separator and no-break space are white space
        {"x pass", 3},
        {"x-pass", 3},
        {"\u00ABpass\u00BB", 3},       // after a quotation mark
        {"\u4E2D pass", 3},
        {"xpass", 2},
        {"\u03B1pass", 2},             // after a Greek letter
        {"\u4E2Dpass", 2},             // after a Han character, a letter too
        {"\u0663pass", 2},             // after an Arabic-Indic digit
        {"xpass then pass", 3},        // a later occurrence at a word start counts
    };
    for (const Case& c : cases) {
        const std::vector<ClipItem> items{textItem(1, "pass"), textItem(2, "a pass"), textItem(3, "bypass"),
                                          textItem(4, c.text)};
        const std::vector<std::string> order = found(SearchIndex(items), "pass", items);
        ASSERT_EQ(order.size(), 4u) << c.text;
        const auto at = std::find(order.begin(), order.end(), c.text) - order.begin();
        EXPECT_EQ(at, 5 - c.points) << c.text;
    }
    // Occurrences do not overlap: in "xa.a.a" the second "a.a" would start after "." but
    // the search resumes after the first one, so the token only lies inside a word (2),
    // like "xya.a"; the tie keeps the given order.
    const std::vector<ClipItem> items{textItem(1, "xya.a"), textItem(2, "xa.a.a"), textItem(3, "x a.a")};
    EXPECT_EQ(found(SearchIndex(items), "a.a", items), (std::vector<std::string>{"x a.a", "xya.a", "xa.a.a"}));
}

TEST(SearchResults, LooseMatchOnlyForSingleTokensOfThreeCharacters) {
    const std::string text = "play with documents";  // p, w and d in order, no "pwd"
    EXPECT_TRUE(finds("pwd", text));
    EXPECT_TRUE(finds("PWD", text));
    EXPECT_FALSE(finds("pw", text));
    EXPECT_TRUE(finds("pw", "xpwx"));
    EXPECT_FALSE(finds("pwd x", text + " x"));
    EXPECT_FALSE(finds("dwp", text));
    // A loose match ranks below every other way of matching.
    const std::vector<ClipItem> items{textItem(1, text), textItem(2, "other", "pwdManager")};
    EXPECT_EQ(found(SearchIndex(items), "pwd", items), (std::vector<std::string>{"other", text}));
}

TEST(SearchResults, LooseMatchLooksAtTheFirst300Characters) {
    struct Case {
        std::string query;
        std::string text;
        bool matches;
    };
    const std::vector<Case> cases{
        {"pwd", "p" + repeated("\r\n", 297) + "wd", true},  // CR LF is one character
        {"pwd", "p" + repeated("\r\n", 298) + "wd", false},
        {"pwd", "p" + repeated("\u4E2D", 297) + "wd", true},
        {"pwd", "p" + repeated("\u4E2D", 298) + "wd", false},
        {"pwd", "p" + repeated("\u4E2D", 10) + "w\u4E2Dd", true},
        // A keycap (a digit and an enclosing mark) is one character among the others.
        {"pwd", "p" + repeated("\u4E2D", 150) + "1\u20E3" + repeated("\u4E2D", 146) + "wd", true},
        {"pwd", "p" + repeated("\u4E2D", 150) + "1\u20E3" + repeated("\u4E2D", 147) + "wd", false},
        {"1x2", "1\u20E3-x-2", false},  // that "1" is part of a keycap character
        {"1x2", "1-x-2", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(finds(c.query, c.text), c.matches) << c.text.size();
    }
    // A token with non-ASCII characters compares character by character.
    EXPECT_TRUE(finds("\u4E2D\u6587\u5B57", "\u4E2D \u6587 \u5B57"));
    EXPECT_TRUE(finds("\u00E9t\u00E9", "Entretien"));
}

TEST(SearchResults, ImagesAreFoundOnlyThroughTheirApplication) {
    const std::vector<ClipItem> items{item(1, ClipKind::image, ""), item(2, ClipKind::image, "", "Preview")};
    const SearchIndex index(items);
    EXPECT_EQ(index.results("pre", ClipFilter::all, items).size(), 1u);
    EXPECT_EQ(index.results("pre", ClipFilter::all, items).front().id, idFor(2));
    EXPECT_TRUE(index.results("x", ClipFilter::images, items).empty());
}

// Words read in a picture count as the body of a text entry: same points, same folding.
TEST(SearchResults, PicturesAreFoundByTheirRecognizedTextAsBodyText) {
    ClipItem screenshot = item(1, ClipKind::image, "");
    screenshot.recognizedText = "Weekly budget review\nDe co\u00F6rdinatie van \u00E9\u00E9n groep";
    ClipItem photo = item(4, ClipKind::image, "", "Budget Tool");
    const std::vector<ClipItem> items{screenshot, textItem(2, "budget first"), textItem(3, "Weekly budget review"),
                                      photo};
    const SearchIndex index(items);
    const auto ids = [&](std::string_view query, ClipFilter filter) {
        std::vector<UUID> found;
        for (const ClipItem& clip : index.results(query, filter, items)) found.push_back(clip.id);
        return found;
    };
    EXPECT_EQ(ids("budget", ClipFilter::all), (std::vector<UUID>{idFor(2), idFor(1), idFor(3), idFor(4)}));
    EXPECT_EQ(ids("budget", ClipFilter::images), (std::vector<UUID>{idFor(1), idFor(4)}));
    for (const char* query : {"co\u00F6rdinatie", "coordinatie", "COORDINATIE \u00E9\u00E9n", "een groep", "\uFF45\uFF45\uFF4E"})
        EXPECT_EQ(ids(query, ClipFilter::images), std::vector<UUID>{idFor(1)}) << query;
    EXPECT_TRUE(ids("verslag", ClipFilter::images).empty());
}

TEST(SearchIndexUpdate, RefreshFoldsAgainThePicturesWhoseTextChanged) {
    std::vector<ClipItem> items{textItem(1, "invoice draft"), item(2, ClipKind::image, ""), textItem(3, "notes")};
    SearchIndex index(items);
    EXPECT_EQ(index.results("invoice", ClipFilter::all, items).size(), 1u);

    items[1].recognizedText = "Invoice 4711";
    index.update(items);  // the same id keeps its entry: not enough on its own
    EXPECT_EQ(index.results("invoice", ClipFilter::images, items).size(), 0u);
    index.refresh({&items[1]});
    ASSERT_EQ(index.results("4711", ClipFilter::all, items).size(), 1u);
    EXPECT_EQ(index.results("4711", ClipFilter::all, items).front().id, idFor(2));
    EXPECT_EQ(index.results("invoice", ClipFilter::all, items).size(), 2u);
    EXPECT_EQ(SearchIndex(index).results("4711", ClipFilter::all, items).size(), 1u);

    items[1].recognizedText.reset();
    index.refresh({&items[1]});
    EXPECT_TRUE(index.results("4711", ClipFilter::all, items).empty());
    EXPECT_EQ(index.results("notes", ClipFilter::all, items).size(), 1u);
}

TEST(SearchResults, CanonicallyEquivalentQueryFindsTheText) {
    const std::vector<ClipItem> items{textItem(1, "\u1100\u1161\u11A8 \uD55C"), textItem(2, "caf\u00E9")};
    const SearchIndex index(items);
    EXPECT_EQ(found(index, "\uAC01", items).size(), 1u);
    EXPECT_EQ(found(index, "CAFE\u0301", items), std::vector<std::string>{"caf\u00E9"});
}

TEST(SearchResults, SameRankingForAnyListOrIndexState) {
    std::vector<ClipItem> items{textItem(1, "alpha pass"), textItem(2, "passing"), textItem(3, "compass"),
                                textItem(4, "nothing"), textItem(5, "pass it on")};
    const SearchIndex index(items);
    const std::vector<std::string> expected{"passing", "pass it on", "alpha pass", "compass"};
    EXPECT_EQ(found(index, "pass", items), expected);
    // A list in another order, with an item the index has never seen.
    std::vector<ClipItem> shuffled{items[4], items[2], items[3], items[1], items[0], textItem(6, "pass")};
    EXPECT_EQ(found(index, "pass", shuffled), (std::vector<std::string>{"pass it on", "passing", "pass", "alpha pass",
                                                                         "compass"}));
    std::vector<ClipItem> reversed(items.rbegin(), items.rend());
    EXPECT_EQ(found(index, "pass", reversed), (std::vector<std::string>{"pass it on", "passing", "alpha pass", "compass"}));
    EXPECT_EQ(found(SearchIndex(), "pass", items), expected);
    // A copy answers on its own after the original is gone.
    auto original = std::make_unique<SearchIndex>(items);
    const SearchIndex copy = *original;
    original.reset();
    EXPECT_EQ(found(copy, "pass", items), expected);
}

TEST(SearchIndexUpdate, ApplicationNamesStayReadableInCopiesAndAfterRemovals) {
    std::vector<ClipItem> items;
    for (int n = 1; n <= 6; ++n) items.push_back(textItem(n, "note " + std::to_string(n), n % 2 ? "Text Editor" : "Terminal"));
    items.push_back(textItem(7, "terminal settings"));
    auto original = std::make_unique<SearchIndex>(items);
    // The entries from one application go, and with them the last use of its name.
    std::vector<ClipItem> kept;
    for (const ClipItem& clip : items)
        if (clip.sourceAppName != "Terminal") kept.push_back(clip);
    original->update(kept);
    kept.push_back(textItem(8, "note 8", "Terminal"));
    original->update(kept);
    const SearchIndex copy = *original;
    original.reset();
    EXPECT_EQ(found(copy, "terminal", kept), (std::vector<std::string>{"terminal settings", "note 8"}));
    EXPECT_EQ(found(copy, "editor", kept), (std::vector<std::string>{"note 1", "note 3", "note 5"}));
}

TEST(SearchIndexUpdate, ReusesEntriesByIdAndDropsRemovedOnes) {
    SearchIndex index({textItem(1, "first"), textItem(2, "second")});
    ASSERT_EQ(index.size(), 2u);

    // The same id with new content keeps the entry made when the id first came in.
    index.update({textItem(1, "changed"), textItem(3, "third")});
    EXPECT_EQ(index.size(), 2u);
    EXPECT_EQ(index.find(idFor(1))->primary, "first");
    EXPECT_FALSE(index.find(idFor(2)));
    EXPECT_EQ(index.find(idFor(3))->primary, "third");

    // Once the id has left the list, coming back computes its entry again.
    index.update({textItem(3, "third")});
    index.update({textItem(1, "changed"), textItem(3, "third")});
    EXPECT_EQ(index.find(idFor(1))->primary, "changed");
}

// However the list changes between updates (entries added, moved, removed, listed
// twice), the index answers as one built afresh from the same list.
TEST(SearchIndexUpdate, AnswersAsAFreshIndexAfterAnySequenceOfChanges) {
    std::mt19937 random(11);
    std::vector<ClipItem> items;
    int made = 0;
    for (; made < 30; ++made) items.push_back(textItem(made, "entry " + std::to_string(made % 7) + " text"));
    SearchIndex index(items);
    for (int step = 0; step < 400; ++step) {
        const std::size_t at = items.empty() ? 0 : random() % items.size();
        switch (random() % 6) {
        case 0: items.insert(items.begin(), textItem(made, "entry " + std::to_string(made % 7) + " new")), ++made; break;
        case 1:
            if (!items.empty()) std::rotate(items.begin(), items.begin() + long(at), items.begin() + long(at) + 1);
            break;
        case 2:
            if (!items.empty()) items.erase(items.begin() + long(at));
            break;
        case 3:
            if (!items.empty()) items.insert(items.begin() + long(random() % items.size()), items[at]);
            break;
        case 4: std::shuffle(items.begin(), items.begin() + long(std::min<std::size_t>(items.size(), 6)), random); break;
        case 5:
            if (items.size() > 3) items.erase(items.begin() + 1, items.begin() + 3);
            break;
        }
        index.update(items);
        const SearchIndex fresh(items);
        ASSERT_EQ(found(index, "entry", items), found(fresh, "entry", items)) << "step " << step;
        ASSERT_EQ(found(index, "new 3", items), found(fresh, "new 3", items)) << "step " << step;
        std::set<UUID> distinct;
        for (const ClipItem& item : items) distinct.insert(item.id);
        ASSERT_EQ(index.size(), distinct.size()) << "step " << step;
    }
}

// Entries removed over many updates leave their texts behind until the storage is packed
// again; every entry held must still read its own folded texts, and be found by id, after
// that. Large texts make the removed ones add up quickly; one file list is too long to
// share a block with others.
TEST(SearchIndexUpdate, KeepsEveryEntryReadableWhileRemovedTextsArePackedAway) {
    std::vector<ClipItem> items;
    for (int number = 1; number <= 150; ++number)
        items.push_back(textItem(number, "Entry" + std::to_string(number) + " \u00c9t\u00e9 " + repeated("Ab ", 3000),
                                 "App " + std::to_string(number)));
    ClipItem files = item(200, ClipKind::file, "");
    for (int path = 0; path < 3000; ++path) files.filePaths.push_back("/home/user/Folder/file" + std::to_string(path));
    items.push_back(files);
    SearchIndex index(items);
    std::mt19937 random(5);
    int added = 200;
    for (int step = 1; items.size() > 1; ++step) {
        items.erase(items.begin() + long(random() % items.size()));
        if (step % 10 == 0 && step < 100) items.insert(items.begin(), textItem(++added, "brand new " + repeated("x", 9000)));
        index.update(items);
        ASSERT_EQ(index.size(), items.size());
        for (const ClipItem& clip : items) {
            const auto held = index.find(clip.id);
            ASSERT_TRUE(held) << clip.text.substr(0, 12);
            const SearchIndex::Entry expected = SearchIndex::entry(clip);
            ASSERT_EQ(held->primary, expected.primary) << clip.text.substr(0, 12);
            ASSERT_EQ(held->secondary, expected.secondary) << clip.text.substr(0, 12);
        }
        if (step % 10 == 0) {
            ASSERT_EQ(found(index, "entry1", items), found(SearchIndex(items), "entry1", items));
        }
    }
}

TEST(SearchResults, FindsATokenAtEveryOffsetOfShortAndLongTexts) {
    // The substring search works in blocks of bytes; every length and offset around the
    // block sizes must find the token, and a near miss must not match.
    for (std::size_t length = 3; length <= 72; ++length) {
        for (std::size_t at = 0; at + 3 <= length; ++at) {
            std::string text(length, '-');
            text.replace(at, 3, "q.z");
            ASSERT_TRUE(finds("Q.Z", text)) << length << " " << at;
            text[at + 2] = 'y';
            ASSERT_FALSE(finds("q.z", text)) << length << " " << at;
        }
    }
}
