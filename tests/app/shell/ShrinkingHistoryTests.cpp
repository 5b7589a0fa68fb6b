// The history shrinking under an open panel and settings window: every view that hears
// of the change must already see the new list (built with the standard library's bounds
// checks, a read through the old positions aborts).
#include <gtest/gtest.h>

#include <functional>

#include "panel/PanelHarness.h"
#include "app/panel/PreviewPane.h"
#include "app/settings/ClearHistory.h"
#include "app/settings/SettingsTab.h"
#include "app/settings/SettingsView.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;

struct ShrinkCase {
    // One row of the table: before runs once both views are open, change then alters the list
    // under them, and itemsLeft is the size of items() afterwards, not the number of filtered
    // results.
    const char* name;
    std::function<void(AppModel&)> before;  // where the panel stands
    std::function<void(testing::PanelHarness&)> change;
    std::size_t itemsLeft;
};

// The last position is the first to fall off the end when the list gets shorter. Needs at least
// one result, since the index is resultCount() - 1.
void highlightLast(AppModel& model) { model.select(model.result(model.resultCount() - 1).id); }

TEST(ShrinkingHistory, OpenViewsFollowTheListAsItShrinks) {
    const auto nothing = [](AppModel&) {};
    const std::vector<ShrinkCase> cases{
        {"Clear History with nothing pinned", highlightLast, [](auto& h) { ClearHistory::clear(h.model()); }, 0},
        {"deleting the highlighted last row", highlightLast,
         [](auto& h) { h.model().deleteItem(h.model().selectedItem()->id); }, 3},
        {"pruning everything", highlightLast,
         [](auto& h) {
             // Moves the clock instead of the entries: they were one to four minutes old and are
             // now over 400 days old, so a retention of one day leaves none of the four.
             h.fixture.time += 400 * 24h;
             h.model().setRetention(Retention::day);
         },
         0},
        {"deleting while filtered", [](AppModel& model) { model.setFilter(ClipFilter::text); },
         [](auto& h) { h.model().deleteItem(h.model().selectedItem()->id); }, 3},
        {"deleting the only match of a search", [](AppModel& model) { model.setQuery("gamma"); },
         [](auto& h) { h.model().deleteItem(h.model().selectedItem()->id); }, 3},
        {"a copy arriving while filtered moves every position", [](AppModel& model) {
             model.setQuery("gamma");
         },
         [](auto& h) {
             // The new text does not contain the query "gamma", so items() grows from 4 to 5 by an
             // entry the search did not ask for.
             ClipboardSnapshot copy;
             copy.types = {"public.utf8-plain-text"};
             copy.string = "a new copy";
             h.model().record(copy);
         },
         5},
        {"nothing highlighted first", nothing, [](auto& h) { ClearHistory::clear(h.model()); }, 0},
    };
    for (const ShrinkCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing::PanelHarness h;
        // Four entries to start from: deleting one leaves 3, clearing or pruning leaves 0, and one
        // more copy makes 5. They are written before h.start(), so before() has results to select
        // from.
        sample::Builder history(h.fixture.store);
        history.text("alpha note", h.fixture.time - 1min, "Editor");
        history.link("https://example.org/page", h.fixture.time - 2min, "Browser");
        history.text("gamma ray", h.fixture.time - 3min, "Editor");
        history.files({"/srv/share/a.txt"}, h.fixture.time - 4min);
        history.write();
        h.start();
        h.panel->show();
        // Both views must be open before the change, or they would simply be built from the new
        // list and prove nothing.
        platform::HeadlessApplications applications;
        SettingsView settings(h.model(), applications, SettingsTab::history);
        settings.show();
        c.before(h.model());

        c.change(h);

        AppModel& model = h.model();
        EXPECT_EQ(model.items().size(), c.itemsLeft);
        const ClipItem* selected = model.selectedItem();
        // Goes by the results, not by items(): a search can match nothing while other entries
        // remain.
        if (model.resultCount() == 0) {
            EXPECT_EQ(selected, nullptr);
        } else {
            ASSERT_NE(selected, nullptr);
            EXPECT_EQ(selected->id, model.selectedID());
        }
        // The preview shows the highlighted entry, not whatever sits at its old position.
        const std::optional<ClipItem>& shown = h.view().preview()->shownItem();
        // An assertion that stops the test, because the next step reads through selected: once
        // both sides agree, a shown entry means selected is not null.
        ASSERT_EQ(shown.has_value(), selected != nullptr);
        if (shown) {
            EXPECT_EQ(shown->id, selected->id);
        }
    }
}

}  // namespace
}  // namespace vellumor
