/*
 * Drives a ClipboardMonitor against an in-memory clipboard and a headless list of applications,
 * and judges it by what reaches model.items(), where the newest entry is at index 0. A test puts
 * content on the clipboard with copy(), then calls check() itself, lets the timer do it, or calls
 * onChange as a desktop would. The source of an entry comes from the clipboard's origin, the
 * application in front or a marker in the content. The clipboard also logs its reads, so the tests
 * can tell a copy that was refused unread from one that was read and then dropped.
 */
#include "app/model/ClipboardMonitor.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ModelTestSupport.h"
#include "app/platform/headless/HeadlessApplications.h"

namespace vellumor::testing {
namespace {

namespace Types = platform::PasteboardTypes;
using Item = platform::PasteboardItem;

// Members are destroyed in reverse order, so the monitor goes first, while the clipboard whose
// callback it clears and the model it was built on still exist. Keep it declared last.
class ClipboardMonitorTest : public ::testing::Test {
protected:
    ClipboardMonitorTest() {
        // Copied before the monitor exists, so its constructor has to take the current change
        // count as already seen.
        clipboard.copy({MemoryPasteboard::text(Types::string, "there before we started")});
        monitor = std::make_unique<ClipboardMonitor>(model, clipboard, applications);
        // The application credited in tests that name no other. It is set after the monitor is
        // built, so it has to be asked for at each check and not once at construction.
        applications.setFrontmost(platform::RunningApplication{"org.gnome.TextEditor", "Text Editor", 42, 7});
    }
    // An empty log passes too: a copy may be refused before even its types are asked for.
    bool onlyTypesWereRead() const {
        return std::all_of(clipboard.log.begin(), clipboard.log.end(), [](const std::string& read) {
            return read == "types";
        });
    }

    ScratchFolder folder;
    TestClock clock;
    AppModel model{Store(folder.path()), AppLanguage::en, clock.function()};
    MemoryPasteboard clipboard;
    platform::HeadlessApplications applications;
    std::unique_ptr<ClipboardMonitor> monitor;
};

TEST_F(ClipboardMonitorTest, RecordsLaterCopiesWithTheirApplicationButNotWhatWasThereAtStart) {
    monitor->check();
    // The change count has not moved since construction, so the content from before is not an
    // entry.
    EXPECT_TRUE(model.items().empty());
    clipboard.copy({MemoryPasteboard::text(Types::string, "hello")});
    monitor->check();
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].text, "hello");
    EXPECT_EQ(model.items()[0].sourceBundleID, "org.gnome.TextEditor");
    EXPECT_EQ(model.items()[0].sourceAppName, "Text Editor");
    // Cleared by hand because no copy follows; whatever the log holds afterwards can only come
    // from the second check.
    clipboard.log.clear();
    monitor->check();  // no change: one integer read, nothing else
    EXPECT_TRUE(clipboard.log.empty());
}

// Each of these must be refused before any content is read.
TEST_F(ClipboardMonitorTest, RefusedCopiesAreNeverRead) {
    struct Case {
        const char* what;
        std::vector<Item> content;
        std::optional<std::string> frontmost;
        bool paused;
    };
    // The first three rows are refused by a marker type lying beside the text, the next two by the
    // application in front, the last by the pause. Rows without an application show that the
    // marker is enough alone. No test here sets up exclusions, so these ids rely on what a new
    // model excludes by itself.
    const std::vector<Case> cases{
        {"concealed", {MemoryPasteboard::text(Types::string, "hunter2"), {Types::concealed, {}}}, "org.gnome.Terminal", false},
        {"transient", {MemoryPasteboard::text(Types::string, "otp"), {"org.nspasteboard.TransientType", {}}}, std::nullopt, false},
        {"our own write", {MemoryPasteboard::text(Types::string, "pasted"), {Types::ownItem, {}}}, std::nullopt, false},
        {"excluded application", {MemoryPasteboard::text(Types::string, "vault")}, "org.keepassxc.KeePassXC", false},
        {"excluded, other letter case", {MemoryPasteboard::text(Types::string, "vault")}, "ORG.KEEPASSXC.KEEPASSXC", false},
        {"paused", {MemoryPasteboard::text(Types::string, "private")}, "org.gnome.Terminal", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each row, so one row's pause cannot be the reason another is refused.
        model.setPaused(c.paused);
        applications.setFrontmost(c.frontmost ? std::optional(platform::RunningApplication{c.frontmost, c.frontmost, 1, 1})
                                              : std::nullopt);
        clipboard.copy(c.content);
        monitor->check();
        EXPECT_TRUE(onlyTypesWereRead()) << ::testing::PrintToString(clipboard.log);
        EXPECT_TRUE(model.items().empty());
        // Were the count left behind, the next check would meet the same copy again, and one made
        // during a pause would be recorded once the pause ends.
        EXPECT_EQ(monitor->lastChangeCount(), clipboard.count) << "the change is taken as seen";
    }
}

// A desktop that tells who made a change tells it at the notice; whatever is in front by
// the time the monitor looks (here the text editor) has no say.
TEST_F(ClipboardMonitorTest, ChangesAreJudgedByTheApplicationsNamedAtTheirNotice) {
    using platform::RunningApplication;
    const RunningApplication vault{"org.keepassxc.KeePassXC", "KeePassXC", 5, 5};
    const RunningApplication terminal{"org.gnome.Terminal", "Terminal", 6, 6};
    const RunningApplication helper{std::nullopt, std::nullopt, 8, 8};  // a program without an entry
    // Has no entry id at all, so only its aliases can match an exclusion.
    RunningApplication unlisted{std::nullopt, "Bitwarden", 9, 9};
    unlisted.aliases = {"bitwarden", "Bitwarden"};
    // Its id is not excluded but one alias is, and a single match is enough to refuse.
    RunningApplication wrapped{"org.example.Wrapper", "Wrapper", 10, 10};
    wrapped.aliases = {"Bitwarden"};
    struct Case {
        const char* what;
        std::optional<RunningApplication> owner, front;
        std::optional<std::string> source;  // none: refused unread
    };
    // An excluded application refuses the copy from either place, as owner or in front. Otherwise
    // the owner is credited if it has an id: terminal behind Notes gives the terminal. A helper
    // without one passes the credit on: helper with the terminal in front gives the terminal too.
    const std::vector<Case> cases{
        {"made in an excluded application, another in front", vault, terminal, std::nullopt},
        {"made by a helper while an excluded application was in front", helper, vault, std::nullopt},
        {"made in a window whose class only is excluded", unlisted, terminal, std::nullopt},
        {"made while such a window was in front", helper, unlisted, std::nullopt},
        {"made in a window of an excluded class under another entry", wrapped, terminal, std::nullopt},
        {"made in an application behind the one in front", terminal, RunningApplication{"org.example.Notes", "Notes", 11, 11},
         "org.gnome.Terminal"},
        {"made by a helper for the application in front", helper, terminal, "org.gnome.Terminal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard.copy({MemoryPasteboard::text(Types::string, c.what)});
        // The origin belongs to the clipboard and not to the copy, so it may be set before or
        // after copy(), but must be in place before check().
        clipboard.origin = platform::ChangeOrigin{c.owner, c.front};
        monitor->check();
        if (!c.source) {
            // Stricter than for the marker types: the origin alone decides, so not even the types
            // are read.
            EXPECT_TRUE(clipboard.log.empty()) << ::testing::PrintToString(clipboard.log);
            // Compares the text as well, so that a refused row still passes when a recorded one
            // stands before it.
            EXPECT_TRUE(model.items().empty() || model.items()[0].text != c.what);
            continue;
        }
        ASSERT_FALSE(model.items().empty());
        EXPECT_EQ(model.items()[0].text, c.what);
        EXPECT_EQ(model.items()[0].sourceBundleID, c.source);
        // Both recorded rows lead to the terminal, once as owner and once as the application in
        // front, so one fixed name serves.
        EXPECT_EQ(model.items()[0].sourceAppName, "Terminal");
    }
}

// Our own windows (the welcome, the settings, the notice) make none of the copies other
// programs make while one of them is in front: the owner's application when it is known,
// else none. Whether the desktop names the window at its notice (X11) or is asked then
// (KWin, sway, other compositors).
TEST_F(ClipboardMonitorTest, ACopyMadeWhileOurOwnWindowIsInFrontIsNotCreditedToUs) {
    using platform::RunningApplication;
    // The monitor runs inside the test's process, so a window with this process id counts as its
    // own.
    const std::int64_t ourProcess = QCoreApplication::applicationPid();
    const RunningApplication ours{"app.vellumor.Vellumor", "Vellumor", ourProcess, 3};
    // This one can be recognised by its process id only, the next by its entry id only, as its
    // process is 0. Either has to be enough.
    const RunningApplication oursWithoutEntry{std::nullopt, "vellumor", ourProcess, 3};
    const RunningApplication oursWithoutProcess{"app.vellumor.Vellumor", "Vellumor", 0, 3};
    const RunningApplication helper{std::nullopt, std::nullopt, 8, 8};
    const RunningApplication notes{"org.example.Notes", "Notes", 11, 11};
    struct Case {
        const char* what;
        std::optional<platform::ChangeOrigin> announced;  // none: the front is asked for at the notice
        std::optional<RunningApplication> front;
        std::optional<std::string> source, name;
    };
    // Each of these copies is recorded; only the credit differs. Announced rows leave the front
    // application empty, so a source can come from nowhere but the origin, and the asked rows have
    // no origin, so it comes from the front.
    const std::vector<Case> cases{
        {"announced, made by a helper", platform::ChangeOrigin{helper, ours}, std::nullopt, std::nullopt, std::nullopt},
        {"announced, owner not told", platform::ChangeOrigin{std::nullopt, oursWithoutEntry}, std::nullopt,
         std::nullopt, std::nullopt},
        {"announced, made in an application behind ours", platform::ChangeOrigin{notes, ours}, std::nullopt,
         "org.example.Notes", "Notes"},
        {"asked, known by its process", std::nullopt, oursWithoutEntry, std::nullopt, std::nullopt},
        {"asked, known by its entry", std::nullopt, oursWithoutProcess, std::nullopt, std::nullopt},
        {"asked, another application in front", std::nullopt, notes, "org.example.Notes", "Notes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clipboard.origin = c.announced;
        applications.setFrontmost(c.front);
        clipboard.copy({MemoryPasteboard::text(Types::string, c.what)});
        monitor->check();
        ASSERT_FALSE(model.items().empty());
        EXPECT_EQ(model.items()[0].text, c.what);
        // A row without a source expects no value here, not an empty string.
        EXPECT_EQ(model.items()[0].sourceBundleID, c.source);
        EXPECT_EQ(model.items()[0].sourceAppName, c.name);
    }
}

TEST_F(ClipboardMonitorTest, TheSourceMarkerNamesTheApplicationOrDropsTheCopy) {
    // Running, so its name can be looked up from the id in the marker. The text editor stays in
    // front, so Firefox can be credited through the marker alone.
    applications.launch({"org.mozilla.firefox", "Firefox", 9, 9});
    clipboard.copy({MemoryPasteboard::text(Types::string, "via a helper"),
                    MemoryPasteboard::text(ClipboardMonitor::sourceMarker, "org.mozilla.firefox")});
    monitor->check();
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].sourceBundleID, "org.mozilla.firefox");
    EXPECT_EQ(model.items()[0].sourceAppName, "Firefox");

    clipboard.copy({MemoryPasteboard::text(Types::string, "not running"),
                    MemoryPasteboard::text(ClipboardMonitor::sourceMarker, "org.example.Gone")});
    monitor->check();
    // The id is kept even though no running application has it; the name stays empty and is not
    // borrowed from the application in front.
    EXPECT_EQ(model.items()[0].sourceBundleID, "org.example.Gone");
    EXPECT_EQ(model.items()[0].sourceAppName, std::nullopt);

    clipboard.copy({MemoryPasteboard::text(Types::string, "empty marker"),
                    MemoryPasteboard::text(ClipboardMonitor::sourceMarker, "")});
    monitor->check();
    // An empty marker counts as none, and the application in front is credited as usual.
    EXPECT_EQ(model.items()[0].sourceBundleID, "org.gnome.TextEditor");

    clipboard.copy({MemoryPasteboard::text(Types::string, "from a vault"),
                    MemoryPasteboard::text(ClipboardMonitor::sourceMarker, "org.keepassxc.keepassxc")});
    monitor->check();
    // Firefox, the one not running and the empty marker make three. The vault's copy is dropped
    // although its marker is written in another letter case than the excluded id.
    EXPECT_EQ(model.items().size(), 3u);
    // The marker has to be read to learn whom it names, so the log holds more than types here;
    // what must be missing is the read of the plain text.
    EXPECT_EQ(std::count(clipboard.log.begin(), clipboard.log.end(), "string:" + std::string(Types::string)), 0)
        << "the text of a copy named as excluded is never read";
}

TEST_F(ClipboardMonitorTest, ReadsFilesOrTextWithItsRichFormsOrOneImage) {
    // Files win: nothing else is read.
    clipboard.copy({{Types::fileURL, MemoryPasteboard::text("", "file:///home/ann/a.txt\nfile:///home/ann/b%20c.txt").data},
                    MemoryPasteboard::text(Types::string, "/home/ann/a.txt")});
    monitor->check();
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].kind, ClipKind::file);
    // One path per line, with percent escapes undone: b%20c.txt becomes "b c.txt".
    EXPECT_EQ(model.items()[0].filePaths, (std::vector<std::string>{"/home/ann/a.txt", "/home/ann/b c.txt"}));
    EXPECT_EQ(clipboard.log, (std::vector<std::string>{"types", "fileURLs"}));

    // Text brings its rich forms; the picture that came along is not read.
    clipboard.copy({MemoryPasteboard::text(Types::string, "bold"), MemoryPasteboard::text(Types::rtf, "{\\rtf1 bold}"),
                    MemoryPasteboard::text(Types::html, "<b>bold</b>"), {Types::png, picture(1)}});
    monitor->check();
    EXPECT_EQ(model.items()[0].richTypes, (std::vector<std::string>{Types::rtf, Types::html}));
    // The exact order matters: types, then the plain text, then each rich form. The log holds the
    // reads of this copy alone.
    EXPECT_EQ(clipboard.log, (std::vector<std::string>{"types", std::string("string:") + Types::string,
                                                       std::string("data:") + Types::rtf,
                                                       std::string("data:") + Types::html}));

    // White space only: the first image type offered in order of preference.
    clipboard.copy({MemoryPasteboard::text(Types::string, "  \n"), {Types::tiff, {1, 2, 3}}, {Types::png, picture(2)}});
    monitor->check();
    // TIFF comes first in the copy, yet PNG is read: the order of preference is the monitor's own.
    EXPECT_EQ(clipboard.log.back(), std::string("data:") + Types::png);
    // Pictures are finished apart from check(), so the newest entry may not be this one until the
    // wait is over.
    ASSERT_TRUE(waitForImages(model));
    EXPECT_EQ(model.items()[0].kind, ClipKind::image);
    EXPECT_EQ(model.items()[0].image->width, 64);
}

TEST_F(ClipboardMonitorTest, OnlyTheContentPresentAtThePollIsSeen) {
    clipboard.copy({MemoryPasteboard::text(Types::string, "first")});
    clipboard.copy({MemoryPasteboard::text(Types::string, "second")});
    // However many copies came between two checks, there is one change to notice and one content
    // left to read.
    monitor->check();
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].text, "second");
}

TEST_F(ClipboardMonitorTest, PollsOnItsTimerOnlyWhereChangesAreNotAnnounced) {
    monitor->start();
    monitor->start();  // once is enough
    EXPECT_TRUE(monitor->isRunning());
    EXPECT_TRUE(monitor->isPolling());
    clipboard.copy({MemoryPasteboard::text(Types::string, "seen by the timer")});
    // Nothing calls check() here, so only the timer can bring the entry in.
    ASSERT_TRUE(waitUntil([&] { return !model.items().empty(); }, std::chrono::seconds(3)));
    monitor->stop();
    EXPECT_FALSE(monitor->isPolling());
    clipboard.copy({MemoryPasteboard::text(Types::string, "after stopping")});
    // Gives a timer that was left running time to fire; the one entry is still that from before
    // the stop.
    settle(std::chrono::milliseconds(700));
    EXPECT_EQ(model.items().size(), 1u);

    // A desktop that announces every change wakes the program only then.
    clipboard.announces = true;
    // start() chooses between timer and notices, so announces has to be set before it. Running and
    // polling are separate states from here on.
    monitor->start();
    EXPECT_TRUE(monitor->isRunning());
    EXPECT_FALSE(monitor->isPolling());
}

TEST_F(ClipboardMonitorTest, AnAnnouncedChangeIsCheckedAtOnceWhileRunning) {
    clipboard.announces = true;
    monitor->start();
    // start() installs the callback, and the test calls it in the desktop's place.
    ASSERT_TRUE(clipboard.onChange);
    clipboard.copy({MemoryPasteboard::text(Types::string, "announced")});
    clipboard.onChange();  // no waiting for a poll
    ASSERT_EQ(model.items().size(), 1u);
    EXPECT_EQ(model.items()[0].text, "announced");

    monitor->stop();
    EXPECT_FALSE(clipboard.onChange);
    monitor->start();
    // Destroyed while running, without stop(): the clipboard outlives the monitor, so the
    // destructor has to take the callback back itself.
    monitor.reset();
    EXPECT_FALSE(clipboard.onChange) << "no call into a monitor that is gone";
}

TEST_F(ClipboardMonitorTest, EveryAnnouncedCopyIsRecordedInOrderEachJudgedByItsOwnNotice) {
    clipboard.announces = true;
    monitor->start();
    const platform::RunningApplication editor{"org.gnome.TextEditor", "Text Editor", 42, 7};
    const platform::RunningApplication vault{"org.keepassxc.KeePassXC", "KeePassXC", 5, 5};
    struct Copy {
        const char* text;
        // A reference, so the applications must outlive the list; both are declared above it.
        const platform::RunningApplication& owner;
    };
    const std::vector<Copy> copies{{"one", editor}, {"two", editor}, {"secret", vault}, {"three", editor}};
    for (const Copy& copy : copies) {
        clipboard.origin = platform::ChangeOrigin{copy.owner, copy.owner};
        clipboard.copy({MemoryPasteboard::text(Types::string, copy.text)});
        clipboard.onChange();
    }
    std::vector<std::string> texts;
    for (const ClipItem& item : model.items()) texts.push_back(item.text);
    // Newest first, so the copies appear reversed. The refused one is missing and its neighbours
    // keep their own verdicts.
    EXPECT_EQ(texts, (std::vector<std::string>{"three", "two", "one"}));
}

TEST_F(ClipboardMonitorTest, WhatWasReadAfterAnotherOwnerTookOverIsLeftToThatOwnersNotice) {
    clipboard.announces = true;
    monitor->start();
    clipboard.copy({MemoryPasteboard::text(Types::string, "read while another owner came")});
    // Makes the clipboard report that its owner changed during the read. What was read can then no
    // longer be matched to the notice that led to it, so it is thrown away.
    clipboard.takenOverWhileRead = true;
    clipboard.onChange();
    EXPECT_TRUE(model.items().empty());

    clipboard.takenOverWhileRead = false;
    clipboard.copy({MemoryPasteboard::text(Types::string, "the later owner's")});
    clipboard.onChange();
    ASSERT_EQ(model.items().size(), 1u);
    // The discarded read does not block the next notice, which records its own content as usual.
    EXPECT_EQ(model.items()[0].text, "the later owner's");
}

}  // namespace
}  // namespace vellumor::testing
