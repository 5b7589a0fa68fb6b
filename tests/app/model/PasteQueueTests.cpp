#include "app/model/PasteQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include "ModelTestSupport.h"
#include "app/model/ClipboardMonitor.h"
#include "app/platform/KeySender.h"
#include "app/platform/headless/HeadlessApplications.h"

namespace vellumor::testing {
namespace {

using namespace std::chrono_literals;

// A window in front that reads the clipboard a while after the paste keystroke, as a real
// application does once the keystroke reaches it.
class LateReader final : public platform::KeySender {
public:
    LateReader(MemoryPasteboard& pasteboard, platform::Applications& applications)
        : pasteboard_(pasteboard), applications_(applications) {}
    bool isTrusted() override { return trusted; }
    void sendPaste(platform::PasteShortcut) override {
        // The window is noted at the keystroke, but the clipboard is read when the timer fires. If
        // the queue wrote "two" within 100 ms of the keystroke for "one", the list would hold
        // "two" in place of "one".
        const auto front = applications_.frontmost();
        typedInto.push_back(front ? front->name.value_or("") : "<none>");
        // The timer holds a plain pointer to this reader, which must therefore live until it has
        // fired.
        QTimer::singleShot(readDelay, [this] {
            pasted.push_back(pasteboard_.string(platform::PasteboardTypes::string).value_or("<nothing>"));
        });
    }
    std::optional<std::uint32_t> keyCode(char32_t) override { return std::nullopt; }

    bool trusted = true;
    std::chrono::milliseconds readDelay = 100ms;
    std::vector<std::string> pasted;
    std::vector<std::string> typedInto;  // the name of the window in front at each keystroke

private:
    MemoryPasteboard& pasteboard_;
    platform::Applications& applications_;
};

// This is the answer the model gets. What the key sender answers is set apart from it, through the
// reader's own flag.
AppModel::Services trustedServices() {
    AppModel::Services services;
    services.accessibilityTrusted = [] { return true; };
    return services;
}

class PasteQueueTest : public ::testing::Test {
protected:
    PasteQueueTest() {
        queue.onNotice = [this](const std::string& text) { notices.push_back(text); };
    }
    // Copies made in other applications, oldest first; their entries in that order.
    std::vector<UUID> copies(std::initializer_list<const char*> texts) {
        std::vector<UUID> ids;
        for (const char* text : texts) {
            // A minute between copies gives the entries distinct times, in the order of the list.
            clock.time += 1min;
            pasteboard.copy({MemoryPasteboard::text(platform::PasteboardTypes::string, text)});
            // Checked by hand, so the entry is at the front of the history on the next line. A
            // repeated text comes to the front under its old id, so the list returned may name an
            // id twice.
            monitor.check();
            ids.push_back(model.items().front().id);
        }
        return ids;
    }
    // Both conditions count: the reader may have its text while the queue is still finishing the
    // paste.
    bool pastedAll(std::size_t count) {
        return waitUntil([&] { return reader.pasted.size() >= count && !queue.isBusy(); });
    }

    // The order of declaration matters: reader, monitor and queue take references to members above
    // them, and are destroyed before those.
    ScratchFolder folder;
    TestClock clock;
    AppModel model{Store(folder.path() / "data"), AppLanguage::en, clock.function(), false, trustedServices()};
    MemoryPasteboard pasteboard;
    platform::HeadlessApplications applications;
    LateReader reader{pasteboard, applications};
    ClipboardMonitor monitor{model, pasteboard, applications};
    PasteQueue queue{model, PasteQueue::Desktop{pasteboard, applications, reader, monitor}};
    std::vector<std::string> notices;
};

TEST_F(PasteQueueTest, PressesFasterThanPastesCompletePasteEachEntryOnceInOrder) {
    queue.start(copies({"one", "two", "three"}));
    // The presses come with no event loop between them, so the later ones arrive while the first
    // paste is under way. The fourth finds nothing left and gives the closing notice.
    for (int press = 0; press < 4; ++press) queue.pasteNext();
    ASSERT_TRUE(pastedAll(3));
    // Waits past the settling time, so that a paste too many would have landed before the list is
    // compared.
    settle(PasteQueue::pasteSettleTime + 100ms);
    EXPECT_EQ(reader.pasted, (std::vector<std::string>{"one", "two", "three"}));
    EXPECT_EQ(notices, (std::vector<std::string>{"1 of 3", "2 of 3", "3 of 3", "Queue finished"}));
    // The pastes are ours: none was recorded as a copy.
    monitor.check();
    EXPECT_EQ(model.items().size(), 3u);
}

// Where a new window takes the focus as it appears (GNOME), the notice of the paste takes
// it from the window the user pressed the shortcut in: that window gets it back first.
TEST_F(PasteQueueTest, AWindowOfOursThatTookTheFocusGivesItBackBeforeTheKeystroke) {
    const platform::RunningApplication form{"org.example.Form", "Form", 4242, 7, {}};
    // Carries this test's own process id, which makes it a window of ours; the form has another
    // one.
    const platform::RunningApplication notice{"org.example.Vellumor", "Notice", QCoreApplication::applicationPid(), 9, {}};
    struct Case {
        const char* name;
        platform::RunningApplication pressedIn;
        std::vector<std::string> typedInto;
        std::size_t activations;
    };
    const std::vector<Case> cases{
        {"pressed in another application", form, {"Form"}, 1},
        // Pressed in a window of ours: the keystroke goes where the user is.
        {"pressed in our own window", notice, {"Notice"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture, so the logs of the case before are emptied first.
        reader.typedInto.clear();
        reader.pasted.clear();
        applications.activated.clear();
        applications.setFrontmost(c.pressedIn);
        // Replaces the fixture's handler: showing a notice puts our window in front at once, as a
        // desktop that focuses new windows would.
        queue.onNotice = [&](const std::string&) { applications.setFrontmost(notice); };
        queue.start(copies({"one"}));
        queue.pasteNext();
        ASSERT_TRUE(pastedAll(1));
        EXPECT_EQ(reader.typedInto, c.typedInto);
        EXPECT_EQ(applications.activated.size(), c.activations);
    }
}

TEST_F(PasteQueueTest, TheKeystrokeWaitsForTheShortcutsKeysToBeLetGo) {
    queue.start(copies({"one"}));
    bool held = true;
    queue.shortcutHeld = [&] { return held; };
    queue.pasteNext();
    // Longer than the reader's 100 ms, so a keystroke sent in spite of the held keys would have
    // shown up as a paste.
    settle(150ms);
    EXPECT_TRUE(reader.pasted.empty());
    held = false;
    ASSERT_TRUE(pastedAll(1));
    EXPECT_EQ(reader.pasted, (std::vector<std::string>{"one"}));
}

TEST_F(PasteQueueTest, EntriesDeletedMeanwhileArePassedOverAndClearHistoryEmptiesTheQueue) {
    const std::vector<UUID> ids = copies({"one", "two", "three"});
    queue.start(ids);
    model.deleteItem(ids[1]);
    queue.pasteNext();
    queue.pasteNext();
    ASSERT_TRUE(pastedAll(2));
    EXPECT_EQ(reader.pasted, (std::vector<std::string>{"one", "three"}));
    // The deleted entry keeps its place in the count: "three" is still the third of three, though
    // it is the second paste.
    EXPECT_EQ(notices.back(), "3 of 3");

    queue.start(ids);
    model.clearHistory(false);
    EXPECT_TRUE(queue.entries().empty());
    queue.pasteNext();
    EXPECT_EQ(notices.back(), std::string(model.strings()[S::queueEmpty]));
}

TEST_F(PasteQueueTest, CollectingQueuesEachNewCopyAndARepeatedOneAgain) {
    // Copied before collecting starts, so it must not appear in the queue below.
    copies({"before"});
    queue.setCollecting(true);
    const std::vector<UUID> ids = copies({"one", "two", "one"});
    EXPECT_EQ(queue.entries(), ids);
    EXPECT_EQ(ids[0], ids[2]) << "a repeated copy is the same entry";
    for (int press = 0; press < 3; ++press) queue.pasteNext();
    ASSERT_TRUE(pastedAll(3));
    EXPECT_EQ(reader.pasted, (std::vector<std::string>{"one", "two", "one"}));
    // Collecting again starts afresh; stopping keeps what was gathered.
    queue.setCollecting(false);
    // All three were pasted already and are still listed, so pasting moves along the list without
    // shortening it.
    EXPECT_EQ(queue.entries().size(), 3u);
    queue.setCollecting(true);
    EXPECT_TRUE(queue.entries().empty());
}

TEST_F(PasteQueueTest, WhereNoKeyCanBeTypedTheEntryIsOnlyPutOnTheClipboard) {
    reader.trusted = false;
    queue.start(copies({"one", "two"}));
    queue.pasteNext();
    // Checked with no wait: without a keystroke to time, the entry is on the clipboard when
    // pasteNext() returns.
    EXPECT_EQ(pasteboard.string(platform::PasteboardTypes::string), "one");
    EXPECT_EQ(notices.back(), model.strings().format(S::queueProgressCopied, {1, 2}));
    settle(200ms);
    EXPECT_TRUE(reader.pasted.empty());
    EXPECT_FALSE(queue.isBusy());
    // Putting an entry on the clipboard counts as its turn, so the next press moves on to "two".
    queue.pasteNext();
    EXPECT_EQ(pasteboard.string(platform::PasteboardTypes::string), "two");
}

}  // namespace
}  // namespace vellumor::testing
