/*
 * Plays a desktop that announces changes of the mouse selection and checks what the monitor reads
 * and what reaches the model's history. A test turns recording on, which makes the monitor ask the
 * fixture for a selection clipboard, then changes that clipboard and calls its callback, then lets
 * the event loop run in real time. Results are seen in two places: the model's entries, and the
 * clipboard's log of reads. Recording has to be on before a test selects anything, since there is
 * no clipboard until then.
 */
#include "app/model/MouseSelectionMonitor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>

#include "ModelTestSupport.h"
#include "TestSupport.h"
#include "app/platform/headless/HeadlessApplications.h"

namespace vellumor::testing {
namespace {

namespace Types = platform::PasteboardTypes;
using Item = platform::PasteboardItem;

// Long enough for a selection to rest and its hold to pass, with room for a loaded machine.
constexpr auto settled = MouseSelection::restTime + MouseSelection::growTime + 1500ms;

// Members are built in the order they are declared, so the monitor comes last: it takes the model
// and the applications, and its factory writes to the pointer and counter above it.
class MouseSelectionMonitorTest : public ::testing::Test {
protected:
    MouseSelectionMonitorTest() {
        applications.setFrontmost(platform::RunningApplication{"org.gnome.Terminal", "Terminal", 42, 7});
        monitor.start();
    }

    // Another application selects: the desktop announces it.
    void select(std::vector<Item> content) {
        // The copy below clears the log, so the reads since the previous selection are added up
        // first. Reads made after a test's last selection are therefore not in the total.
        reads += static_cast<int>(std::count(selection->log.begin(), selection->log.end(), "types"));
        selection->copy(std::move(content));
        // Called directly, so the monitor hears of the change before select() returns; whatever it
        // puts off needs the event loop to run afterwards.
        selection->onChange();
    }
    void selectText(std::string_view text) { select({MemoryPasteboard::text(Types::string, text)}); }
    // Lets the event loop run for this long.
    static void runFor(std::chrono::milliseconds time) { settle(time); }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const ClipItem& item : model.items()) out.push_back(item.text);
        return out;
    }
    // Asking for the type names is allowed, since they are needed to judge a selection. Any other
    // log entry means its contents were fetched. The log goes back no further than the last
    // selection.
    bool contentWasRead() const {
        return std::any_of(selection->log.begin(), selection->log.end(),
                           [](const std::string& read) { return read != "types"; });
    }

    ScratchFolder folder;
    TestClock clock;
    AppModel model{Store(folder.path()), AppLanguage::en, clock.function()};
    platform::HeadlessApplications applications;
    // Borrowed: the factory's caller owns the clipboard, so this must not be used once the monitor
    // has let go of it.
    MemoryPasteboard* selection = nullptr;
    int watches = 0;
    int reads = 0;
    MouseSelectionMonitor monitor{model, applications, [this] {
                                      auto made = std::make_unique<MemoryPasteboard>();
                                      // Set before the clipboard is handed over, so that the
                                      // monitor finds it announcing from its first look.
                                      made->announces = true;
                                      selection = made.get();
                                      ++watches;
                                      return made;
                                  }};
};

TEST_F(MouseSelectionMonitorTest, OffByDefaultTheSelectionIsNotEvenWatched) {
    EXPECT_FALSE(monitor.isWatching());
    EXPECT_EQ(watches, 0);
    model.setRecordsMouseSelections(true);
    EXPECT_TRUE(monitor.isWatching());
    EXPECT_EQ(watches, 1);
    selectText("held when turned off");
    // No event loop runs between the selection and this line, so the selection is still waiting
    // when recording stops.
    model.setRecordsMouseSelections(false);
    EXPECT_FALSE(monitor.isWatching());
    runFor(settled);
    EXPECT_TRUE(model.items().empty()) << "what was not recorded before turning off is forgotten";
}

TEST_F(MouseSelectionMonitorTest, ADragAtAHundredChangesASecondIsOneEntryReadOnce) {
    model.setRecordsMouseSelections(true);
    const std::string text = "a selection made by dragging across a long line of a terminal";
    // The text has 61 characters, so this makes 61 announcements, each one character longer than
    // the last.
    for (std::size_t length = 1; length <= text.size(); ++length) {
        selectText(text.substr(0, length));
        runFor(10ms);
    }
    ASSERT_TRUE(waitUntil([&] { return !model.items().empty(); }, settled));
    // A second wait after the first entry appears, so that a late entry for part of the drag would
    // show too.
    runFor(settled);
    EXPECT_EQ(texts(), std::vector<std::string>{text});
    // The drag took over 600 ms, with changes 10 ms apart (more on a loaded machine).
    EXPECT_LE(reads, 3) << "the selection was read while the drag went on";
}

TEST_F(MouseSelectionMonitorTest, ADragThatPausesLongEnoughToBeReadAndGoesOnIsOneEntry) {
    model.setRecordsMouseSelections(true);
    selectText("a drag");
    // Read while the user holds still, then held: what comes next may be the same drag.
    ASSERT_TRUE(waitUntil([&] { return contentWasRead(); }, settled));
    // Each text begins with the one before it, as a growing drag does, and the 50 ms steps are too
    // short for a rest.
    for (const char* longer : {"a drag that", "a drag that pauses", "a drag that pauses and goes on"}) {
        selectText(longer);
        runFor(50ms);
    }
    runFor(settled);
    EXPECT_EQ(texts(), std::vector<std::string>{"a drag that pauses and goes on"});
}

TEST_F(MouseSelectionMonitorTest, ATerminalTakingTheSelectionAgainAtEveryKeystrokeGivesNoMoreEntries) {
    model.setRecordsMouseSelections(true);
    selectText("make -j8");
    ASSERT_TRUE(waitUntil([&] { return model.items().size() == 1; }, settled));
    // Forty announcements at 50 ms keep the same text coming for about two seconds after it was
    // recorded.
    for (int key = 0; key < 40; ++key) {
        selectText("make -j8");
        runFor(50ms);
    }
    runFor(settled);
    EXPECT_EQ(texts(), std::vector<std::string>{"make -j8"});
}

TEST_F(MouseSelectionMonitorTest, SelectionsAreJudgedAsCopiesAreBeforeAnythingIsRead) {
    model.setRecordsMouseSelections(true);
    struct Case {
        const char* what;
        std::vector<Item> content;
        std::optional<std::string> front;
        bool paused;
    };
    const std::vector<Case> cases{
        {"in a password manager", {MemoryPasteboard::text(Types::string, "vault")}, "org.keepassxc.KeePassXC", false},
        {"marked concealed", {MemoryPasteboard::text(Types::string, "hunter2"), {Types::concealed, {}}}, std::nullopt, false},
        {"while paused", {MemoryPasteboard::text(Types::string, "private")}, std::nullopt, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model.setPaused(c.paused);
        // A case without an application of its own keeps the terminal in front, so that its marker
        // or the pause alone must stop the reading.
        if (c.front) applications.setFrontmost(platform::RunningApplication{c.front, c.front, 1, 1});
        select(c.content);
        runFor(settled);
        EXPECT_FALSE(contentWasRead()) << ::testing::PrintToString(selection->log);
        EXPECT_TRUE(model.items().empty());
        applications.setFrontmost(platform::RunningApplication{"org.gnome.Terminal", "Terminal", 42, 7});
    }
    // The last case left the model paused. The ordinary selection that follows shows the monitor
    // still works, so the empty histories above came from its judgement.
    model.setPaused(false);
    selectText("an ordinary selection");
    ASSERT_TRUE(waitUntil([&] { return !model.items().empty(); }, settled));
    EXPECT_EQ(model.items()[0].sourceBundleID, "org.gnome.Terminal");
}

TEST_F(MouseSelectionMonitorTest, AnApplicationExcludedAtTheAnnouncementKeepsItsSelectionUnread) {
    model.setRecordsMouseSelections(true);
    // The desktop names who made the change at its announcement; by the read a harmless
    // window is in front.
    selection->origin = platform::ChangeOrigin{platform::RunningApplication{"org.keepassxc.KeePassXC", "KeePassXC", 9, 9},
                                               std::nullopt};
    selectText("secret");
    runFor(settled);
    // Stricter than contentWasRead(): not even the type names may be asked for, although the
    // terminal is in front all along.
    EXPECT_TRUE(selection->log.empty()) << ::testing::PrintToString(selection->log);
    EXPECT_TRUE(model.items().empty());
}

}  // namespace
}  // namespace vellumor::testing
