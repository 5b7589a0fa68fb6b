// Who made a change of the X11 clipboard, noted when the X server announced it, and what
// an owner that offers millions of targets costs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "TestSupport.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/x11/X11Pasteboard.h"

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;
namespace T = PasteboardTypes;
using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::ElementsAre;

// Writes a desktop entry that ties a window class to an application id, which is the file name
// without .desktop. XDG_DATA_HOME must be set. The stream is a temporary, closed at the end of its
// statement, so the entry is complete on return.
void installEntry(const std::string& id, const std::string& name, const std::string& windowClass) {
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(folder);
    std::ofstream(folder / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nStartupWMClass=" << windowClass << "\nExec=true\n";
}

// The active window's id as decimal text, without the line end; empty when xdotool prints nothing.
QByteArray activeWindow() { return testing::run("xdotool", {"getactivewindow"}).output.trimmed(); }

class X11ClipboardOriginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both entries are in place before a window of either class opens, so a lookup by class
        // can find them.
        installEntry("org.example.Probe", "Probe Pad", "VellumorProbe");
        installEntry("org.example.Notes", "Notes", "Notes");
        probe_.emplace(VELLUMOR_PASTE_TARGET, QStringList{});
        ASSERT_TRUE(probe_->line("ready"));
        // The condition also stores the id, leaving the probe's window in probeWindow_ for the
        // tests to compare with.
        ASSERT_TRUE(testing::waitUntil([&] { return !(probeWindow_ = activeWindow()).isEmpty(); }));
    }

    // Waits for the next change after `before` and gives who made it.
    std::optional<ChangeOrigin> originAfter(std::int64_t before) {
        // The count must be taken before the owner starts, or its change could be missed. A
        // timeout and a change without an origin both give nullopt, so callers assert the result
        // first.
        if (!testing::waitUntil([&] { return pasteboard_.changeCount() != before; })) return std::nullopt;
        return pasteboard_.changeOrigin();
    }

    X11Pasteboard pasteboard_;
    std::optional<testing::Helper> probe_;
    QByteArray probeWindow_;
};

TEST_F(X11ClipboardOriginTest, TheOwnerIsTheApplicationBehindTheOwnerWindowWhateverIsInFront) {
    const auto before = pasteboard_.changeCount();
    // The owner has a Notes window while the probe's window is named as the front one, so owner
    // and front must come out as different applications.
    testing::Helper notes(VELLUMOR_HOSTILE_OWNER, {"--window", "Notes", "--front", QString::fromUtf8(probeWindow_),
                                                   "UTF8_STRING", "a note"});
    ASSERT_TRUE(notes.line("ready"));
    const auto origin = originAfter(before);
    ASSERT_TRUE(origin);
    ASSERT_TRUE(origin->owner);
    EXPECT_EQ(origin->owner->bundleID, "org.example.Notes");
    EXPECT_EQ(origin->owner->name, "Notes");
    EXPECT_EQ(origin->owner->processID, notes.pid()) << "found through the X server's record of the client";
    EXPECT_THAT(origin->owner->aliases, ElementsAre("notes")) << "class and instance, compared ignoring case";
    ASSERT_TRUE(origin->front);
    EXPECT_EQ(origin->front->bundleID, "org.example.Probe");
    // The token is the X window id, compared as decimal text because that is how xdotool prints
    // it.
    EXPECT_EQ(QByteArray::number(qulonglong(origin->front->windowToken)), probeWindow_);
}

TEST_F(X11ClipboardOriginTest, TheWindowInFrontIsTheOneAtTheNoticeNotWhenAsked) {
    testing::Helper notes(VELLUMOR_HOSTILE_OWNER, {"--window", "Notes", "--stay", "UTF8_STRING", "first"});
    const auto shown = notes.line("window ");
    ASSERT_TRUE(shown);
    // Skips the seven characters of "window " to leave the id alone: "window 123" gives "123".
    const QByteArray notesWindow = shown->mid(7).trimmed();

    // A program without a window copies while the notes are in front; 20 ms later the
    // focus goes to the probe, long before anyone asks.
    const auto before = pasteboard_.changeCount();
    // The argument has the form id:milliseconds, here the probe's window and 20.
    testing::Helper helper(VELLUMOR_HOSTILE_OWNER,
                           {"--focus-after", QString("%1:20").arg(QString::fromUtf8(probeWindow_)), "UTF8_STRING", "second"});
    ASSERT_TRUE(helper.line("ready"));
    // The origin is asked for only once the probe is active, so a lookup made at that point would
    // name the probe instead of the notes.
    ASSERT_TRUE(testing::waitUntil([&] { return activeWindow() == probeWindow_; }));
    const auto origin = originAfter(before);
    ASSERT_TRUE(origin);
    ASSERT_TRUE(origin->front);
    EXPECT_EQ(origin->front->bundleID, "org.example.Notes");
    EXPECT_EQ(QByteArray::number(qulonglong(origin->front->windowToken)), notesWindow);
    ASSERT_TRUE(origin->owner);
    EXPECT_EQ(origin->owner->bundleID, std::nullopt) << "a program without a window or entry is not named";

    // Our own writes are counted as they are made, and their notice is not another change.
    pasteboard_.write({{T::string, {'o', 'w', 'n'}}, {T::ownItem, {}}});
    // Taken straight after the write; if the server's later notice were counted as well, the
    // number would have moved on once things settle.
    const auto afterWrite = pasteboard_.changeCount();
    EXPECT_EQ(pasteboard_.changeOrigin(), std::nullopt);
    testing::settle();
    EXPECT_EQ(pasteboard_.changeCount(), afterWrite);
}

// Runs the same hostile offer twice, since the target list can be fetched on either of two paths
// and both have to keep to the bound.
TEST(X11PasteboardHostileTargets, MillionsOfTargetsAreCappedAndNamedWithinTheChangesBound) {
    // The targets asked for when the change is read, and asked for the moment it is heard of.
    for (const bool askedAhead : {false, true}) {
        SCOPED_TRACE(askedAhead ? "asked ahead" : "asked when read");
        const auto bound = 1000ms;
        // The second bound is twice the first, 2000 ms here, and is the limit the elapsed time is
        // held to below.
        X11Pasteboard pasteboard({bound, 2 * bound});
        pasteboard.setChangesWanted(askedAhead);
        const auto before = pasteboard.changeCount();
        testing::Helper owner(VELLUMOR_HOSTILE_OWNER,
                              {"--targets", "1000000", "UTF8_STRING", "among millions", "text/html", "<b>among</b>"});
        ASSERT_TRUE(owner.line("ready"));
        ASSERT_TRUE(testing::waitUntil([&] { return pasteboard.changeCount() != before; }));

        // Started once the change has been noticed, so the owner's start-up is left out and only
        // listing the types and reading the text are timed.
        const auto start = std::chrono::steady_clock::now();
        const std::vector<std::string> types = pasteboard.types();
        EXPECT_EQ(pasteboard.string(T::string), "among millions");
        const auto took = std::chrono::steady_clock::now() - start;
        ASSERT_GE(types.size(), 2u);
        // The two types with content come first in spite of a million filler targets, so capping
        // the list must not lose or displace them.
        EXPECT_EQ(types[0], T::string);
        EXPECT_EQ(types[1], T::html);
        EXPECT_THAT(types, Contains("PRIMARY")) << "the first of the filler is looked at";
        EXPECT_LT(took, 2 * bound) << "within the change's bound";
    }
}

}  // namespace
}  // namespace vellumor::platform
