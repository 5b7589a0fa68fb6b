// The model's promises, checked after every step of long random sequences of what the
// panel and the monitor do: the list is the history narrowed by the query and the filter,
// and the highlight is on a listed entry exactly when something is listed.
#include <gtest/gtest.h>

#include <random>

#include "ModelTestSupport.h"

namespace vellumor::testing {
namespace {

using namespace std::chrono;

// The mix lets queries meet a word that several texts share, a spelling that differs only in case,
// links, a blank text and letters of more than one byte.
const std::vector<std::string> words{"alpha", "beta", "gamma", "https://example.com/beta", "delta beta", "Ünïcode",
                                     "mailto:ann@example.com", "   ", "ALPHA"};

// Compares the model's list with one from an index built afresh from the same items, so an index
// that missed an update shows as a difference. A failed ASSERT leaves only this function; the
// caller has to check for it.
void expectInvariants(const AppModel& model) {
    const std::vector<ClipItem> expected = SearchIndex(model.items()).results(model.query(), model.filter(), model.items());
    ASSERT_EQ(model.results(), expected) << "query \"" << model.query() << "\"";
    if (model.resultCount() == 0) {
        EXPECT_FALSE(model.selectedID());
        EXPECT_FALSE(model.selectedIndex());
        EXPECT_EQ(model.selectedItem(), nullptr);
    } else {
        ASSERT_TRUE(model.selectedID());
        ASSERT_TRUE(model.selectedIndex());
        EXPECT_EQ(model.result(*model.selectedIndex()).id, *model.selectedID());
        EXPECT_EQ(model.selectedItem()->id, *model.selectedID());
    }
}

TEST(ModelInvariantTest, HoldAfterEveryOperation) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        ScratchFolder folder;
        TestClock clock;
        AppModel model(Store(folder.path()), AppLanguage::en, clock.function());
        std::mt19937 random(seed);
        // Gives 0 to n - 1, and n must not be 0: the cases that pick from the results or the
        // history first check that there are entries.
        auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
        for (int step = 0; step < 400; ++step) {
            // A step moves time by 0 to 599 minutes; 400 steps add up to about 83 days, enough for
            // entries to outlive a retention of a day.
            clock.time += minutes{static_cast<int>(pick(600))};
            switch (pick(12)) {
            case 0:
            case 1: model.record(textSnapshot(words[pick(words.size())] + " " + std::to_string(pick(30)))); break;
            // About a third of the queries are empty; the others are the first one to four bytes
            // of a word, which may end inside a character, such as after the first byte of "Ü".
            case 2: model.setQuery(pick(3) == 0 ? "" : words[pick(words.size())].substr(0, 1 + pick(4))); break;
            case 3: model.setFilter(allClipFilters[pick(allClipFilters.size())]); break;
            // From -9 to 9, so that moves can run past either end.
            case 4: model.moveSelection(static_cast<int>(pick(19)) - 9); break;
            case 5: pick(2) ? model.selectFirst() : model.selectLast(); break;
            case 6: model.cycleFilter(pick(2) == 0); break;
            case 7:
                if (model.resultCount() > 0) model.deleteItem(model.result(pick(model.resultCount())).id);
                break;
            case 8:
                if (!model.items().empty()) model.togglePin(model.items()[pick(model.items().size())].id);
                break;
            case 9: model.setRetention(allRetentions[pick(allRetentions.size())]); break;
            case 10: model.pruneExpired(); break;
            case 11: model.preparePanel(); break;
            }
            expectInvariants(model);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

TEST(ModelInvariantTest, TheHighlightFollowsTheRulesOfTheList) {
    ScratchFolder folder;
    TestClock clock;
    AppModel model(Store(folder.path()), AppLanguage::en, clock.function());
    model.moveSelection(1);
    model.selectFirst();
    model.selectLast();
    EXPECT_FALSE(model.selectedID()) << "an empty history has nothing to highlight";

    for (const char* text : {"gamma", "beta", "alpha"}) {
        model.record(textSnapshot(text));
        clock.time += minutes{1};
    }
    // The list is newest first: alpha, beta, gamma. Moving by 8 stops at the last entry instead of
    // wrapping round.
    model.moveSelection(1);
    model.moveSelection(8);
    EXPECT_EQ(model.selectedItem()->text, "gamma");
    model.moveSelection(-8);
    EXPECT_EQ(model.selectedItem()->text, "alpha");

    model.moveSelection(1);  // "beta"
    model.setQuery("beta");
    model.setQuery("beta");  // the same text keeps the highlight
    EXPECT_EQ(model.selectedItem()->text, "beta");
    model.setQuery("nothing matches this");
    EXPECT_FALSE(model.selectedID());
    model.setQuery("");
    EXPECT_EQ(model.selectedItem()->text, "alpha") << "the best match, not the earlier highlight";

    model.moveSelection(2);  // "gamma"
    // The new copy goes in at the top, so the highlight has to move from index 2 to 3 to stay on
    // gamma.
    model.record(textSnapshot("a new copy while the panel is open"));
    EXPECT_EQ(model.result(0).text, "a new copy while the panel is open");
    EXPECT_EQ(model.selectedItem()->text, "gamma");

    // item() counts from 1: gamma is fourth, after the new copy, alpha and beta, while 0 and a
    // number past the end give null.
    EXPECT_EQ(model.item(4)->text, "gamma");
    EXPECT_EQ(model.item(0), nullptr);
    EXPECT_EQ(model.item(9), nullptr);

    // Going back from all lands on files, and going forward from there returns to all, so the
    // filters form a ring.
    model.cycleFilter(false);
    EXPECT_EQ(model.filter(), ClipFilter::files);
    model.cycleFilter(true);
    EXPECT_EQ(model.filter(), ClipFilter::all);

    clock.time += hours{2};
    model.setQuery("alp");
    model.setFilter(ClipFilter::pinned);
    model.preparePanel();
    EXPECT_EQ(model.query(), "");
    EXPECT_EQ(model.filter(), ClipFilter::all);
    EXPECT_EQ(model.now(), clock.time);
    EXPECT_EQ(model.selectedIndex(), 0u);
}

}  // namespace
}  // namespace vellumor::testing
