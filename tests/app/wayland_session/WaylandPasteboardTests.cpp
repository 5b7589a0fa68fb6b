// The data-control clipboard against a real compositor, with wl-clipboard's tools as the
// other applications.
#include <gtest/gtest.h>
#include <wayland-client.h>

#include <mutex>
#include <thread>

#include "TestSupport.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/wayland/DataControlProtocol.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "app/platform/wayland/WaylandPasteboard.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;
using testing::Helper;
using testing::run;
using testing::waitUntil;
namespace Types = PasteboardTypes;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// What a program prints, waited for without running the event loop.
QByteArray runWithoutEventLoop(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput();
}

// Holds one connection and one pasteboard for each test. The tests act as or start another
// clipboard owner, wait for changeCount to move, and then look at what the pasteboard reports.
// Without a compositor that offers data-control they are skipped, not failed.
class WaylandPasteboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = WaylandConnection::open();
        if (!connection_ || !connection_->dataControl()) GTEST_SKIP() << "no compositor with data-control";
        // The bounds are far below the 5s that the test with the silent owner allows for its two
        // reads.
        pasteboard_ = std::make_unique<WaylandPasteboard>(*connection_, WaylandPasteboard::Bounds{300ms, 1000ms});
        ASSERT_TRUE(pasteboard_->isWatching());
    }

    // What another client pastes, while our side of the connection keeps serving; none
    // when wl-paste does not end.
    std::optional<QByteArray> pastedElsewhere() {
        // wl-paste is started without waiting for it to end: it may be asking for our own
        // clipboard, which this thread has to serve through dispatchArrived. A blocking run would
        // leave both waiting for each other.
        QProcess paste;
        paste.start("wl-paste", {"--no-newline"});
        const bool ended = waitUntil([&] {
            connection_->dispatchArrived();
            return paste.state() == QProcess::NotRunning;
        });
        if (!ended) return std::nullopt;
        return paste.readAllStandardOutput();
    }

    // Waits for the clipboard to change after `since`.
    bool changedAfter(std::int64_t since) {
        // `since` has to be read before the action that changes the clipboard. Read afterwards, it
        // could already include the change, and the wait would run out.
        return waitUntil([&] { return pasteboard_->changeCount() != since; }, 5s);
    }

    // The pasteboard uses this connection, so it is declared after it and destroyed before it.
    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<WaylandPasteboard> pasteboard_;
};

TEST_F(WaylandPasteboardTest, ReadsAnotherClientsCopyWithItsTypes) {
    const auto before = pasteboard_->changeCount();
    // wl-copy goes on serving the text from the background, so the command ends while its copy is
    // still the clipboard.
    ASSERT_EQ(run("wl-copy", {"--type", "text/html", "<b>bold</b> – copied"}).exitCode, 0);
    ASSERT_TRUE(changedAfter(before));
    // wl-copy adds the plain-text names for any text it copies.
    EXPECT_EQ(pasteboard_->types(), (std::vector<std::string>{Types::html, Types::string}));
    EXPECT_EQ(pasteboard_->string(Types::html), "<b>bold</b> – copied");
    EXPECT_EQ(pasteboard_->data(Types::png), std::nullopt);

    // A fresh count for the second copy; with the first one, the wait would be over at once.
    const auto second = pasteboard_->changeCount();
    ASSERT_EQ(run("wl-copy", {"plain words"}).exitCode, 0);
    ASSERT_TRUE(changedAfter(second));
    EXPECT_EQ(pasteboard_->string(Types::string), "plain words");
}

TEST_F(WaylandPasteboardTest, OurWriteIsPastedElsewhereAndReadBackWithoutWaitingOnOurselves) {
    const auto before = pasteboard_->changeCount();
    // The marker type carries no bytes. It is its presence among the types that tells our own item
    // from another client's copy.
    pasteboard_->write({{Types::string, bytesOf("from the history")}, {Types::ownItem, {}}});
    ASSERT_TRUE(changedAfter(before));
    const auto types = pasteboard_->types();
    EXPECT_NE(std::find(types.begin(), types.end(), Types::ownItem), types.end());
    EXPECT_EQ(pasteboard_->string(Types::string), "from the history");

    // Served from the event loop while other clients paste, as often as they like.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(pastedElsewhere(), "from the history");
}

TEST_F(WaylandPasteboardTest, KeepsWhatWasReadWhenTheCopyingClientExits) {
    const auto before = pasteboard_->changeCount();
    // In the foreground wl-copy stays the process that Helper holds, so killing it below really
    // takes the clipboard's owner away.
    Helper owner("wl-copy", {"--foreground", "outlives its owner"});
    ASSERT_TRUE(changedAfter(before));
    // This read is more than a check: text that was read can be offered again after its owner is
    // gone, while unread text is lost, as the next test shows.
    ASSERT_EQ(pasteboard_->string(Types::string), "outlives its owner");

    // Two changes are awaited after this count: the clipboard becoming empty and our offer of the
    // kept text. Waiting for one alone could stop at the empty state in between.
    const auto read = pasteboard_->changeCount();
    owner.process().kill();
    owner.process().waitForFinished(2000);
    // Emptied, then ours again.
    ASSERT_TRUE(waitUntil([&] { return pasteboard_->changeCount() >= read + 2; }, 5s));
    // wl-copy did not offer this type. Its presence shows that the clipboard now comes from us.
    const auto types = pasteboard_->types();
    EXPECT_NE(std::find(types.begin(), types.end(), Types::ownItem), types.end()) << "must not be recorded again";

    EXPECT_EQ(pastedElsewhere(), "outlives its owner");
}

TEST_F(WaylandPasteboardTest, AnUnreadCopyIsNotKeptAndAClearIsNotUndone) {
    auto before = pasteboard_->changeCount();
    {
        // Helper ends wl-copy when this scope closes, and nothing has asked for the text until
        // then.
        Helper owner("wl-copy", {"--foreground", "never read"});
        ASSERT_TRUE(changedAfter(before));
        // Taken again while the owner still lives, so that the wait after the scope sees the
        // clipboard being emptied and not the copy itself.
        before = pasteboard_->changeCount();
    }
    ASSERT_TRUE(changedAfter(before));
    EXPECT_TRUE(pasteboard_->types().empty());

    before = pasteboard_->changeCount();
    pasteboard_->write({{Types::string, bytesOf("ours")}});
    ASSERT_TRUE(changedAfter(before));
    // The text has been read, so it could be put back as in the test before. A clear on purpose
    // must not lead to that.
    ASSERT_EQ(pasteboard_->string(Types::string), "ours");
    before = pasteboard_->changeCount();
    pasteboard_->clear();
    ASSERT_TRUE(changedAfter(before));
    // Leaves time for an unwanted restoration to arrive; checking at once could miss it.
    testing::settle(200ms);
    pasteboard_->changeCount();
    EXPECT_TRUE(pasteboard_->types().empty());
}

// What is read after a change was noticed belongs to that change: a client that takes the
// clipboard before the read is never read as the change its predecessor made (unless
// the change says it is stale); its copy is a change of its own.
TEST_F(WaylandPasteboardTest, AnOwnerThatTakesOverBeforeTheReadIsNotReadAsThePreviousChange) {
    const auto before = pasteboard_->changeCount();
    Helper first("wl-copy", {"--foreground", "first"});
    ASSERT_TRUE(changedAfter(before));
    const auto noticed = pasteboard_->changeCount();

    // The event loop does not run meanwhile, as while the main thread is busy.
    ASSERT_EQ(runWithoutEventLoop("wl-copy", {"second"}), "");
    bool replaced = false;
    for (int attempt = 0; attempt < 100 && !replaced; ++attempt)
        replaced = runWithoutEventLoop("wl-paste", {"--no-newline"}) == "second";
    ASSERT_TRUE(replaced);
    const std::optional<std::string> read = pasteboard_->string(Types::string);
    if (pasteboard_->isChangeCurrent()) {
        EXPECT_NE(read, "second") << "the newcomer's content, taken for the change before it";
    }

    ASSERT_TRUE(changedAfter(noticed));
    EXPECT_EQ(pasteboard_->string(Types::string), "second");
    EXPECT_TRUE(pasteboard_->isChangeCurrent());
}

// Names the window in front as a compositor would, and tells on which thread it was asked.
class RecordingFront final : public FrontWindowSource {
public:
    std::optional<FrontView> frontAtAnnouncement() override {
        std::lock_guard lock(mutex);
        ++asks;
        askedOn = std::this_thread::get_id();
        return FrontView{ViewFacts{front, {}, {}, 0}, 7};
    }
    // How often it was asked, and on which thread last.
    std::pair<int, std::optional<std::thread::id>> asked() {
        std::lock_guard lock(mutex);
        return {asks, askedOn};
    }
    void moveFocus(std::string to) {
        std::lock_guard lock(mutex);
        front = std::move(to);
    }

private:
    std::mutex mutex;
    std::string front = "org.example.First";
    int asks = 0;
    std::optional<std::thread::id> askedOn;
};

TEST_F(WaylandPasteboardTest, TheWindowInFrontIsNotedAsTheChangeIsAnnouncedWhileTheEventLoopIsBusy) {
    auto owned = std::make_unique<RecordingFront>();
    RecordingFront& front = *owned;
    pasteboard_ = std::make_unique<WaylandPasteboard>(*connection_, WaylandPasteboard::Bounds{300ms, 1000ms},
                                                      std::move(owned));
    const auto before = pasteboard_->changeCount();
    const int asksBefore = front.asked().first;  // for what was on the clipboard already
    Helper owner("wl-copy", {"--foreground", "copied in the first window"});
    // The event loop does not run meanwhile, as when a slow owner holds it.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (front.asked().first == asksBefore && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(front.asked().first, asksBefore + 1) << "the window in front was not asked while the event loop was held";
    EXPECT_NE(front.asked().second, std::this_thread::get_id());
    front.moveFocus("org.example.Second");
    EXPECT_EQ(pasteboard_->changeCount(), before) << "taken in only by the event loop";

    ASSERT_TRUE(changedAfter(before));
    const auto origin = pasteboard_->changeOrigin();
    ASSERT_TRUE(origin && origin->front);
    EXPECT_EQ(origin->front->bundleID, "org.example.First");
    EXPECT_EQ(origin->front->windowToken, 7u);
    EXPECT_FALSE(origin->owner) << "data control names no owner";

    const auto copied = pasteboard_->changeCount();
    pasteboard_->write({{Types::string, bytesOf("ours")}});
    ASSERT_TRUE(changedAfter(copied));
    EXPECT_FALSE(pasteboard_->changeOrigin()) << "our own write";
}

// An owner on a second connection that offers a type and never dispatches its events, so
// nobody ever writes what we ask for.
TEST_F(WaylandPasteboardTest, AnOwnerThatNeverWritesCostsOneBoundedWaitPerChange) {
    auto silent = WaylandConnection::open();
    ASSERT_TRUE(silent);
    const DataControlProtocol& protocol = *silent->dataControlProtocol();
    wl_proxy* device = protocol.getDataDevice(silent->dataControl(), silent->seat());
    wl_proxy* source = protocol.createDataSource(silent->dataControl());
    protocol.offer(source, "text/plain;charset=utf-8");
    protocol.offer(source, "text/html");
    const auto before = pasteboard_->changeCount();
    protocol.setSelection(device, source);
    silent->flush();
    ASSERT_TRUE(changedAfter(before));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pasteboard_->string(Types::string), std::nullopt);
    EXPECT_EQ(pasteboard_->string(Types::html), std::nullopt);  // not waited for again
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    protocol.destroySource(source);
    protocol.destroyDevice(device);
}

}  // namespace
}  // namespace vellumor::platform
