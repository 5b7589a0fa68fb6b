/*
 * Tests the rule that decides when a mouse selection is read and when it becomes a recorded entry,
 * using simulated clock times so that no test waits. A scripted list of changes goes through a
 * loop that reports each one, asks the rule what is due, and hands back the current text when a
 * read is wanted. The loop gathers the recorded texts and the number of reads, which the table of
 * cases compares with its expectations. Two further tests call the containment check and the
 * deadline directly.
 */
#include "core/MouseSelection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vellumor {
namespace {

using namespace std::chrono_literals;
using Clock = MouseSelection::Clock;

// A change of the selection at `at` (milliseconds from the start) to `text`; none: a
// selection that may not be read (an excluded application's, a concealed one).
struct Change {
    int at;
    std::optional<std::string> text;
};

// `reads` also counts attempts that gave no text, so a selection that may not be read still adds
// to it.
struct Outcome {
    std::vector<std::string> recorded;
    int reads = 0;
};

// Runs the rule as the program does, on a clock that ticks every 5 ms: each change is
// noted, the selection is read when the rule asks, and what it gives is recorded.
Outcome run(const std::vector<Change>& changes, int until) {
    MouseSelection rule;
    Outcome outcome;
    const Clock::time_point start{};
    std::optional<std::string> current;
    std::size_t next = 0;
    for (int ms = 0; ms <= until; ms += 5) {
        const Clock::time_point now = start + std::chrono::milliseconds(ms);
        // Changes must be sorted by time: the loop stops at the first one still ahead. They are
        // noted before the rule is asked, so a change on the same tick counts first. One at 12 ms
        // is noted at 15 ms.
        for (; next < changes.size() && changes[next].at <= ms; ++next) {
            current = changes[next].text;
            rule.changed(now);
        }
        std::optional<ClipboardSnapshot> finished;
        switch (rule.due(now)) {
        // `continue` goes to the next tick, so the deadline check below runs only after a read or
        // a record.
        case MouseSelection::Due::nothing: continue;
        case MouseSelection::Due::read: {
            ++outcome.reads;
            std::optional<ClipboardSnapshot> read;
            // With no current text the rule gets an empty optional, which tells it that the read
            // gave nothing.
            if (current) read = ClipboardSnapshot{.types = {"public.utf8-plain-text"}, .string = current};
            finished = rule.read(read, now);
            break;
        }
        case MouseSelection::Due::record: finished = rule.finish(); break;
        }
        // Dereferencing the string relies on the rule returning only snapshots it was given here,
        // which all hold one.
        if (finished) outcome.recorded.push_back(*finished->string);
        // A deadline at or before `now` would make the program's wait end at once, again and
        // again.
        EXPECT_TRUE(!rule.deadline() || *rule.deadline() > now) << "the rule asks again for what it was just given";
    }
    return outcome;
}

// A drag that selects one more character every `stepMs`, `steps` times, from `start`.
std::vector<Change> drag(int start, int stepMs, int steps, const std::string& text = "the quick brown fox jumps over") {
    std::vector<Change> changes;
    // The first change comes one step after `start`, and the prefix stops growing once the text is
    // used up: `drag(0, 50, 5)` ends at 250 ms with "the q".
    for (int i = 1; i <= steps; ++i) changes.push_back({start + i * stepMs, text.substr(0, std::min<std::size_t>(i, text.size()))});
    return changes;
}

std::vector<Change> joined(std::vector<Change> a, const std::vector<Change>& b) {
    // The times in `b` must follow those in `a`, since nothing is sorted here.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MouseSelectionTest, EachFinishedSelectionIsOneEntryWhateverHappenedOnTheWay) {
    struct Case {
        const char* name;
        std::vector<Change> changes;
        std::vector<std::string> recorded;
        // An upper limit, not an exact count.
        int mostReads;
    };
    // A terminal that takes the selection again at every keystroke, for five seconds.
    std::vector<Change> retaken{{0, "ls -la"}};
    for (int ms = 2000; ms < 7000; ms += 120) retaken.push_back({ms, "ls -la"});
    // A drag back and forth: grows, shrinks, grows again.
    std::vector<Change> backAndForth = drag(0, 20, 20);
    // Runs from 19 characters at 420 ms down to 5 at 700 ms, which leaves "the q" as the final
    // selection.
    for (int i = 19; i >= 5; --i) backAndForth.push_back({400 + (20 - i) * 20, std::string("the quick brown fox jumps over").substr(0, i)});
    // Where "other" replaces "first" at 600 ms, "first" can be recorded only if it was read before
    // then, because a later read gives the new text.
    const Case cases[] = {
        {"a drag at 100 changes a second, for three seconds", drag(0, 10, 300, std::string(400, 'x')),
         {std::string(300, 'x')}, 1},
        {"a slow drag that pauses longer than the selection rests", joined(joined(drag(0, 50, 5), {{750, "the quick"}}), {{1500, "the quick brown"}}),
         {"the quick brown"}, 3},
        {"a drag back and forth", backAndForth, {"the q"}, 1},
        {"two selections far apart", {{0, "first"}, {5000, "second"}}, {"first", "second"}, 2},
        {"a different selection before the first is finished", {{0, "first"}, {600, "other"}}, {"first", "other"}, 2},
        {"a terminal taking the selection again at every keystroke", retaken, {"ls -la"}, 50},
        {"the same text selected again later", {{0, "again"}, {5000, "again"}}, {"again"}, 2},
        {"a selection that may not be read ends the one before", {{0, "kept"}, {600, std::nullopt}}, {"kept"}, 2},
        {"only selections that may not be read", {{0, std::nullopt}, {3000, std::nullopt}}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra four seconds let the last selection come to rest and be recorded; `back()`
        // needs at least one change in each case.
        const Outcome outcome = run(c.changes, c.changes.back().at + 4000);
        EXPECT_EQ(outcome.recorded, c.recorded);
        EXPECT_LE(outcome.reads, c.mostReads);
    }
}

TEST(MouseSelectionTest, ASelectionContinuesAnotherThatItContainsOrIsContainedIn) {
    EXPECT_TRUE(MouseSelection::continues("quick", "the quick brown"));
    EXPECT_TRUE(MouseSelection::continues("the quick brown", "quick"));
    EXPECT_TRUE(MouseSelection::continues("same", "same"));
    EXPECT_FALSE(MouseSelection::continues("quick", "slow"));
    // An empty string is a substring of every text, so plain containment would give true here.
    EXPECT_FALSE(MouseSelection::continues("", "anything"));
    EXPECT_FALSE(MouseSelection::continues("anything", ""));
}

TEST(MouseSelectionTest, NothingIsDueUntilTheSelectionHasRested) {
    MouseSelection rule;
    const Clock::time_point start{};
    EXPECT_FALSE(rule.deadline());
    for (int ms = 0; ms < 1000; ms += 10) {
        rule.changed(start + std::chrono::milliseconds(ms));
        EXPECT_EQ(rule.due(start + std::chrono::milliseconds(ms + 5)), MouseSelection::Due::nothing);
    }
    // The rest is counted from the last change, at 990 ms, not from the first, and the read is due
    // at the deadline itself.
    EXPECT_EQ(rule.deadline(), start + 990ms + MouseSelection::restTime);
    EXPECT_EQ(rule.due(start + 990ms + MouseSelection::restTime), MouseSelection::Due::read);
}

}  // namespace
}  // namespace vellumor
