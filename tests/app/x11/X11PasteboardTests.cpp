/*
 * Runs a pasteboard against real clipboard owners in other processes, xclip and small helper
 * programs, and checks what it reports, reads, writes and drops. A test takes the change count
 * first, lets another process claim the selection, waits for the count to move and only then reads
 * types and data. The count has to be taken before the newcomer starts, or its change may already
 * be included and the wait runs out. Some tests hold back the event loop so that a takeover stays
 * unnoticed, and others use owners that are slow, silent or stopped. All of them share one X
 * server, so each works with whatever owner was there before.
 */
#include "app/platform/x11/X11Pasteboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <QProcess>
#include <QTemporaryDir>
#include <chrono>
#include <optional>

#include "TestSupport.h"
#include "app/platform/PasteboardTypes.h"

namespace vellumor::platform {
namespace {

namespace T = PasteboardTypes;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The closing NUL of a literal is not among the bytes, so the result compares equal to what an
// owner sent.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Waits until another process reads `text` from the clipboard: its owner is in place.
// (xclip takes the clipboard only after it has read all its input.)
bool ownedWith(const QByteArray& text, const QString& target = "UTF8_STRING") {
    // A single read could come too early and get the former owner's content or a failure, so xclip
    // is run again until its output matches exactly.
    return testing::waitUntil([&] {
        return testing::run("xclip", {"-o", "-selection", "clipboard", "-t", target}).output == text;
    });
}

// The pasteboard exists before a test starts its first owner, so that owner's arrival is a change
// it can observe rather than its starting state.
class X11PasteboardTest : public ::testing::Test {
protected:
    // As while recording: each owner is asked for its targets the moment it is heard of.
    X11PasteboardTest() { pasteboard_.setChangesWanted(true); }

    // Waits until the pasteboard has seen a change after `before`.
    bool changedAfter(std::int64_t before) {
        // Any difference counts, not just one step up: a takeover may be noticed more than once.
        // If the count has already moved, this returns at once.
        return testing::waitUntil([&] { return pasteboard_.changeCount() != before; });
    }
    X11Pasteboard pasteboard_;
};

TEST_F(X11PasteboardTest, SeesACopyByXclipWithItsTypesAndBytes) {
    auto before = pasteboard_.changeCount();
    // With -quiet xclip stays in the foreground instead of forking, so the helper's own process is
    // the clipboard's owner and ends when the helper does.
    testing::Helper xclip("xclip", {"-quiet", "-selection", "clipboard"}, "h\u00e9llo w\u00f6rld");
    ASSERT_TRUE(ownedWith("h\u00e9llo w\u00f6rld"));
    ASSERT_TRUE(changedAfter(before));
    // xclip also offers TARGETS, the list itself; that must not appear as a type of content.
    EXPECT_THAT(pasteboard_.types(), ElementsAre(T::string));
    EXPECT_EQ(pasteboard_.string(T::string), "h\u00e9llo w\u00f6rld");
    EXPECT_THAT(pasteboard_.fileURLs(), IsEmpty());

    // The NUL bytes and the bytes above 0x7F show that nothing on the way treats the data as text:
    // cut at the first NUL, these 12 bytes would come back as 8.
    const Bytes picture{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 0xFF};
    before = pasteboard_.changeCount();
    testing::Helper png("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/png"},
                        QByteArray(reinterpret_cast<const char*>(picture.data()), picture.size()));
    ASSERT_TRUE(ownedWith(QByteArray(reinterpret_cast<const char*>(picture.data()), picture.size()),
                          "image/png"));
    ASSERT_TRUE(changedAfter(before));
    EXPECT_THAT(pasteboard_.types(), ElementsAre(T::png));
    EXPECT_EQ(pasteboard_.data(T::png), picture);
    // The text of the former owner must not linger once an owner that offers only a picture has
    // replaced it.
    EXPECT_EQ(pasteboard_.string(T::string), std::nullopt);

    // When the owner exits the clipboard empties, and that is a change too.
    before = pasteboard_.changeCount();
    // The X server drops a selection when its owner's connection closes, so no other process has
    // to claim the clipboard for this change to happen.
    png.process().kill();
    ASSERT_TRUE(changedAfter(before));
    EXPECT_THAT(pasteboard_.types(), IsEmpty());
}

TEST_F(X11PasteboardTest, MovesLargeContentInPiecesBothWays) {
    // Several megabytes do not fit in one X request; they travel in increments.
    QByteArray large(3 * 1024 * 1024 + 17, '\0');
    // The low byte of (i * 7919) >> 3 gives 0 for i = 0 and 0xDD for i = 1 (989), and repeats only
    // after 2048 bytes, so shifted or swapped neighbouring bytes show up. The 17 extra bytes make
    // the length 3145745, which leaves a short last piece for any power-of-two piece size above
    // 16.
    for (qsizetype i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 7919) >> 3);
    const Bytes expected(large.begin(), large.end());

    auto before = pasteboard_.changeCount();
    testing::Helper xclip("xclip", {"-quiet", "-selection", "clipboard", "-t", "image/tiff"}, large);
    // Listing the targets is enough to know that the owner is in place; comparing the content
    // would move the three megabytes on every attempt.
    ASSERT_TRUE(testing::waitUntil([&] {
        return testing::run("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"})
            .output.contains("image/tiff");
    }));
    ASSERT_TRUE(changedAfter(before));
    EXPECT_EQ(pasteboard_.data(T::tiff), expected);

    // Now the other direction: this process owns the clipboard and has to serve xclip's request
    // piece by piece while run waits for xclip to finish.
    pasteboard_.write({{T::png, expected}, {T::ownItem, {}}});
    auto read = testing::run("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"});
    EXPECT_EQ(read.exitCode, 0);
    // Compared inside EXPECT_TRUE so that a failure reports the size instead of printing both
    // contents.
    EXPECT_TRUE(read.output == large) << "read " << read.output.size() << " bytes";
}

TEST_F(X11PasteboardTest, SeesEveryTargetThatOneOwnerOffers) {
    auto before = pasteboard_.changeCount();
    // The arguments are pairs of a target and its value, offered together by one owner, which
    // xclip cannot do.
    testing::Helper owner(VELLUMOR_CLIPBOARD_OWNER,
                          {"text/plain", "hunter2", "x-kde-passwordManagerHint", "secret",
                           "text/html", "<b>hunter2</b>", "org.nspasteboard.source", "org.example.Keys"});
    ASSERT_TRUE(owner.line("ready"));
    ASSERT_TRUE(changedAfter(before));
    // The order is that of the owner's offer. Known targets get their common type, as the password
    // manager hint becomes T::concealed, while org.nspasteboard.source keeps its own name.
    EXPECT_THAT(pasteboard_.types(),
                ElementsAre(T::string, T::concealed, T::html, "org.nspasteboard.source"));
    EXPECT_EQ(pasteboard_.string("org.nspasteboard.source"), "org.example.Keys");
    EXPECT_EQ(pasteboard_.data(T::html), bytes("<b>hunter2</b>"));

    before = pasteboard_.changeCount();
    testing::Helper files(VELLUMOR_CLIPBOARD_OWNER,
                          {"x-special/gnome-copied-files", "copy\nfile:///tmp/a\nfile:///tmp/b%20c",
                           "text/plain", "/tmp/a\n/tmp/b c"});
    ASSERT_TRUE(files.line("ready"));
    ASSERT_TRUE(changedAfter(before));
    EXPECT_THAT(pasteboard_.types(), ElementsAre(T::fileURL, T::string));
    // The leading "copy" line is the file manager's verb, not a file, and is left out. The URLs
    // stay percent-encoded, although the plain text beside them has a real space.
    EXPECT_THAT(pasteboard_.fileURLs(), ElementsAre("file:///tmp/a", "file:///tmp/b%20c"));
}

TEST_F(X11PasteboardTest, WhatWeWriteIsSeenByOtherProcessesWithEveryTarget) {
    auto before = pasteboard_.changeCount();
    pasteboard_.write({{T::string, bytes("caf\u00e9")},
                       {T::ownItem, {}},
                       {T::rtf, bytes("{\\rtf1 caf\\'e9}")},
                       {T::html, bytes("<p>caf\u00e9</p>")}});
    // Our own write moves the count at once, without waiting for a notice, so whoever follows the
    // count has to expect its own writes there.
    EXPECT_NE(pasteboard_.changeCount(), before);
    EXPECT_THAT(pasteboard_.types(), ElementsAre(T::string, T::ownItem, T::rtf, T::html));

    auto targets = testing::run("xclip", {"-o", "-selection", "clipboard", "-t", "TARGETS"});
    ASSERT_EQ(targets.exitCode, 0);
    const QList<QByteArray> offered = targets.output.split('\n');
    // The one string entry is offered under three names, since other programs differ in which of
    // them they ask for.
    for (const char* target : {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                               "app.vellumor.Vellumor.item", "text/rtf", "text/html"})
        EXPECT_THAT(offered, Contains(QByteArray(target))) << target;

    struct Case {
        const char* target;
        QByteArray expected;
    };
    // The item marker has no bytes, so its output alone would look like a refused request; the
    // exit code tells the two apart.
    for (const auto& c : {Case{"UTF8_STRING", "caf\u00e9"}, Case{"text/plain;charset=utf-8", "caf\u00e9"},
                          Case{"text/rtf", "{\\rtf1 caf\\'e9}"}, Case{"text/html", "<p>caf\u00e9</p>"},
                          Case{"app.vellumor.Vellumor.item", ""}}) {
        auto read = testing::run("xclip", {"-o", "-selection", "clipboard", "-t", c.target});
        EXPECT_EQ(read.exitCode, 0) << c.target;
        EXPECT_EQ(read.output, c.expected) << c.target;
    }

    // One entry with two URLs split by a newline is offered in two formats: the first puts "copy"
    // before them and ends without a newline, the second ends each URL, the last included, with CR
    // LF.
    pasteboard_.write({{T::fileURL, bytes("file:///tmp/a\nfile:///tmp/b%20c")}, {T::ownItem, {}}});
    auto copied = testing::run("xclip", {"-o", "-selection", "clipboard", "-t", "x-special/gnome-copied-files"});
    EXPECT_EQ(copied.output, QByteArray("copy\nfile:///tmp/a\nfile:///tmp/b%20c"));
    auto list = testing::run("xclip", {"-o", "-selection", "clipboard", "-t", "text/uri-list"});
    EXPECT_EQ(list.output, QByteArray("file:///tmp/a\r\nfile:///tmp/b%20c\r\n"));

    before = pasteboard_.changeCount();
    pasteboard_.clear();
    EXPECT_NE(pasteboard_.changeCount(), before);
    EXPECT_THAT(pasteboard_.types(), IsEmpty());
}

// Waits until `owner` says it holds the clipboard without running the event loop, so that
// its notice waits, as it does while the main thread is busy.
bool heldWithoutNotice(QProcess& owner, QByteArray& output) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!output.contains("ready\n")) {
        if (std::chrono::steady_clock::now() > deadline || owner.state() == QProcess::NotRunning) return false;
        // This waits on the process's pipe alone. The output is gathered in `output` because
        // "ready" may arrive in parts, and because the caller may need the lines that came with
        // it.
        owner.waitForReadyRead(100);
        output += owner.readAllStandardOutput();
    }
    return true;
}

// Only the text of the first owner is read before the takeover. That leaves one type already read
// and one still to be fetched, and both must come back empty afterwards.
TEST_F(X11PasteboardTest, AnOwnerThatTakesOverBeforeTheReadsIsNotReadAndWhatWasReadIsDropped) {
    const auto before = pasteboard_.changeCount();
    testing::Helper announced(VELLUMOR_HOSTILE_OWNER, {"UTF8_STRING", "announced", "text/html", "<b>announced</b>"});
    ASSERT_TRUE(announced.line("ready"));
    ASSERT_TRUE(changedAfter(before));
    testing::settle();
    EXPECT_EQ(pasteboard_.string(T::string), "announced");

    QProcess takeover;
    takeover.start(VELLUMOR_HOSTILE_OWNER, {"UTF8_STRING", "taken over", "text/html", "<i>taken over</i>"});
    QByteArray said;
    ASSERT_TRUE(heldWithoutNotice(takeover, said));
    // Taken while the newcomer's notice is still pending, so that the wait further down ends with
    // that notice and not with an earlier one.
    const auto announcedCount = pasteboard_.changeCount();
    // A fetch now would reach the new owner and return "<i>taken over</i>" under the old change,
    // mixing two owners' content in one item.
    EXPECT_EQ(pasteboard_.data(T::html), std::nullopt);
    EXPECT_FALSE(pasteboard_.isChangeCurrent());
    EXPECT_EQ(pasteboard_.string(T::string), std::nullopt) << "what was read of the overtaken change is kept";
    takeover.waitForReadyRead(200);
    said += takeover.readAllStandardOutput();
    // Asking for TARGETS is allowed, as that happens ahead of any read; a line such as "requested
    // text/html" would mean that content was fetched for the overtaken change.
    for (const QByteArray& line : said.split('\n'))
        EXPECT_FALSE(line.startsWith("requested") && line != "requested TARGETS") << line.toStdString();

    // Its own notice reads it.
    ASSERT_TRUE(changedAfter(announcedCount));
    EXPECT_EQ(pasteboard_.data(T::html), bytes("<i>taken over</i>"));
    EXPECT_TRUE(pasteboard_.isChangeCurrent());
    takeover.kill();
    takeover.waitForFinished(2000);
}

// With nothing read since, the change is still current exactly while its owner holds the
// clipboard: the server is asked, as the watcher may not have heard of the newcomer yet.
TEST_F(X11PasteboardTest, AChangeReadInFullGoesStaleWhenAnotherOwnerComesBeforeItIsTakenIn) {
    for (const bool takenOver : {false, true}) {
        SCOPED_TRACE(takenOver ? "another owner" : "no other owner");
        auto before = pasteboard_.changeCount();
        testing::Helper first(VELLUMOR_HOSTILE_OWNER, {"UTF8_STRING", "first"});
        ASSERT_TRUE(first.line("ready"));
        ASSERT_TRUE(changedAfter(before));
        testing::settle();  // every notice of the change is in
        EXPECT_EQ(pasteboard_.string(T::string), "first");

        // Declared outside the branch so that the second owner keeps running, and keeps the
        // clipboard, until the end of this round.
        std::optional<testing::Helper> second;
        QByteArray said;
        if (takenOver) {
            second.emplace(VELLUMOR_HOSTILE_OWNER, QStringList{"UTF8_STRING", "second"});
            ASSERT_TRUE(heldWithoutNotice(second->process(), said));
        }
        // Nothing has run the event loop since the takeover, so the count has not moved; comparing
        // counts could not give this answer.
        EXPECT_EQ(pasteboard_.isChangeCurrent(), !takenOver);
        if (!takenOver) continue;

        before = pasteboard_.changeCount();
        ASSERT_TRUE(changedAfter(before)) << "the other owner's own notice";
        EXPECT_EQ(pasteboard_.string(T::string), "second");
        EXPECT_TRUE(pasteboard_.isChangeCurrent());
    }
}

TEST_F(X11PasteboardTest, AnAnswerForAnEarlierChangeIsNotTakenForALaterOnesTargets) {
    // Each change's targets are asked for at its notice; changes that are never read (as
    // an excluded application's are not) leave their answers behind, here refusals. More of
    // them than the changes whose answers can be told apart at a time.
    auto changeBy = [&](const QStringList& arguments) {
        const auto before = pasteboard_.changeCount();
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this lambda
        // returns the owner. The caller's assignment ends the former owner only after the new one
        // has been asked for its targets, so the clipboard is never without an owner in between.
        auto owner = std::make_unique<testing::Helper>(VELLUMOR_HOSTILE_OWNER, arguments);
        EXPECT_TRUE(owner->line("requested TARGETS"));
        EXPECT_TRUE(changedAfter(before));
        return owner;
    };
    std::unique_ptr<testing::Helper> owner;
    for (int i = 0; i < 20; ++i) owner = changeBy({"--refuse", "UTF8_STRING", "refused"});
    // Answering later than those answers are there; every window for targets asked ahead
    // holds one, so each read would take it.
    for (int i = 0; i < 3; ++i) {
        // The delay makes sure that a left-over refusal is there before the right answer. Taking
        // it would make the read return nothing instead of "read 0", "read 1" or "read 2".
        owner = changeBy({"--delay", "100", "UTF8_STRING", QString("read %1").arg(i)});
        ASSERT_EQ(pasteboard_.string(T::string), QString("read %1").arg(i).toStdString());
    }
}

TEST(X11MouseSelection, ThePrimarySelectionIsWatchedApartFromTheClipboard) {
    X11Pasteboard primary({}, Selection::primary);
    ASSERT_TRUE(primary.announcesChanges());
    int notices = 0;
    primary.setOnChange([&] { ++notices; });

    testing::Helper copy("xclip", {"-quiet", "-selection", "clipboard"}, "copied");
    ASSERT_TRUE(ownedWith("copied"));
    // Taken after the clipboard's change is in place, so the wait below can end only with a later
    // one; the count of notices covers the time before.
    auto before = primary.changeCount();
    testing::Helper select("xclip", {"-quiet", "-selection", "primary"}, "selected");
    ASSERT_TRUE(testing::waitUntil([&] { return primary.changeCount() != before; }));
    EXPECT_EQ(notices, 1) << "the clipboard's change was announced as the selection's";
    EXPECT_THAT(primary.types(), ElementsAre(T::string));
    EXPECT_EQ(primary.string(T::string), "selected");
    // The fallback origin lets a missing one fail the expectation instead of dereferencing an
    // empty optional.
    EXPECT_EQ(primary.changeOrigin().value_or(ChangeOrigin{}).owner.has_value(), true) << "who selected is told";
}

TEST(X11PasteboardChoice, NamedPrivateClipboardIgnoresTheDesktopClipboard) {
    // The variable is set only while the pasteboard is made, so that later tests in this process
    // get the ordinary choice.
    setenv("VELLUMOR_PASTEBOARD", "x11-tests", 1);
    auto watched = makeWatchedPasteboard();
    unsetenv("VELLUMOR_PASTEBOARD");
    const auto before = watched->changeCount();
    testing::Helper xclip("xclip", {"-quiet", "-selection", "clipboard"}, "for the desktop only");
    ASSERT_TRUE(ownedWith("for the desktop only"));
    testing::settle();
    // No event marks a change that does not come, so the settling time above is what gives a wrong
    // notice the chance to arrive.
    EXPECT_EQ(watched->changeCount(), before);
    EXPECT_EQ(watched->string(T::string), std::nullopt);

    // And what we write stays off the desktop clipboard.
    watched->write({{T::string, bytes("private")}, {T::ownItem, {}}});
    EXPECT_EQ(watched->string(T::string), "private");
    // xclip is still the owner with its own text: the private write did not claim the desktop
    // clipboard.
    EXPECT_TRUE(ownedWith("for the desktop only"));
}

TEST(X11PasteboardStuckOwner, TargetsAskedAheadOfASilentOwnerCostOneBoundedWait) {
    const auto bound = 1000ms;
    X11Pasteboard pasteboard({bound, 3 * bound});
    pasteboard.setChangesWanted(true);
    const auto before = pasteboard.changeCount();
    testing::Helper silent(VELLUMOR_HOSTILE_OWNER, {"--silent", "UTF8_STRING", "unanswered", "text/html", "<b>no</b>"});
    ASSERT_TRUE(silent.line("requested TARGETS")) << "the targets were not asked for at the notice";
    ASSERT_TRUE(testing::waitUntil([&] { return pasteboard.changeCount() != before; }));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(pasteboard.types(), IsEmpty());
    EXPECT_EQ(pasteboard.string(T::string), std::nullopt);
    EXPECT_EQ(pasteboard.data(T::html), std::nullopt);
    // Three reads with a wait each would take at least 3 s, and even two would reach the limit of
    // 2 s. One wait of 1 s passes, with a second to spare for a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * bound);
}

TEST(X11PasteboardStuckOwner, CostsOneBoundedWaitPerChange) {
    // An owner that never answers: without a bound each of these reads would wait for
    // Qt's 5 s; with it, the first read gives up after the bound and the rest at once.
    const auto bound = 1000ms;
    X11Pasteboard pasteboard({bound, 3 * bound});
    auto before = pasteboard.changeCount();
    testing::Helper stuck("xclip", {"-quiet", "-selection", "clipboard"}, "never read");
    ASSERT_TRUE(ownedWith("never read"));
    ASSERT_TRUE(testing::waitUntil([&] { return pasteboard.changeCount() != before; }));
    testing::settle();  // every notice of the change is in
    // A stopped process keeps its connection and with it the clipboard, but answers nothing;
    // killing it would empty the clipboard instead. It has to come after the checks above, which
    // need its answers.
    ASSERT_EQ(::kill(static_cast<pid_t>(stuck.pid()), SIGSTOP), 0);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_THAT(pasteboard.types(), IsEmpty());
    EXPECT_EQ(pasteboard.string(T::string), std::nullopt);
    EXPECT_EQ(pasteboard.data(T::png), std::nullopt);
    EXPECT_EQ(pasteboard.data(T::rtf), std::nullopt);
    EXPECT_EQ(pasteboard.data(T::html), std::nullopt);
    EXPECT_THAT(pasteboard.fileURLs(), IsEmpty());
    EXPECT_EQ(pasteboard.string("org.nspasteboard.source"), std::nullopt);
    EXPECT_EQ(pasteboard.data(T::tiff), std::nullopt);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, 2 * bound) << "eight reads must share one bounded wait";

    // The next change is read normally.
    ::kill(static_cast<pid_t>(stuck.pid()), SIGCONT);
    before = pasteboard.changeCount();
    testing::Helper fresh("xclip", {"-quiet", "-selection", "clipboard"}, "fresh");
    ASSERT_TRUE(ownedWith("fresh"));
    ASSERT_TRUE(testing::waitUntil([&] { return pasteboard.changeCount() != before; }));
    // Having given up on one owner must not carry over: the new change starts with a wait of its
    // own.
    EXPECT_EQ(pasteboard.string(T::string), "fresh");
}

}  // namespace
}  // namespace vellumor::platform
