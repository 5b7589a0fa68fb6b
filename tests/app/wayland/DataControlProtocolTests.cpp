// The pasteboard on a compositor that offers only the standard data-control protocol, as
// niri does: none in Debian 12 does, so the tests' own compositor stands in for one.
#include <gtest/gtest.h>

#include "DataControlCompositor.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/wayland/DataControlProtocol.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "app/platform/wayland/WaylandPasteboard.h"

namespace vellumor::platform {
namespace {

namespace Types = PasteboardTypes;
using testing::DataControlCompositor;
using testing::waitUntil;

// Copies just the characters, with no terminating zero: "written back" becomes 12 bytes.
Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(DataControlProtocolTest, OnTheStandardProtocolACopysTypesComeBeforeItsContentAndWritesGoBack) {
    DataControlCompositor compositor;
    ASSERT_TRUE(compositor.ready());
    auto connection = WaylandConnection::open(compositor.socket());
    ASSERT_TRUE(connection);
    // Compares addresses, so the connection has to point at the extDataControl object itself, not
    // at an equal copy.
    EXPECT_EQ(connection->dataControlProtocol(), &extDataControl);
    WaylandPasteboard pasteboard(*connection);
    ASSERT_TRUE(pasteboard.isWatching());
    int notices = 0;
    pasteboard.setOnChange([&] { ++notices; });

    // Read before the command goes out: taken later, the count might already include the copy, and
    // the wait below would never see it rise.
    const auto before = pasteboard.changeCount();
    compositor.send("copy text/plain;charset=utf-8 hello text/html <b>hello</b>");
    ASSERT_TRUE(waitUntil([&] { return notices == 1 && pasteboard.changeCount() > before; }));
    const auto types = pasteboard.types();
    EXPECT_NE(std::find(types.begin(), types.end(), Types::string), types.end());
    EXPECT_NE(std::find(types.begin(), types.end(), Types::html), types.end());
    // Looks only at the lines that have arrived so far. A read reported late would still show in
    // the count of 1 further down.
    EXPECT_TRUE(compositor.linesStartingWith("send ").isEmpty()) << "content was read before it was asked for";

    EXPECT_EQ(pasteboard.string(Types::string), "hello");
    // The compositor's line comes through a pipe and may trail the returned text, so it is waited
    // for before the lines are counted.
    EXPECT_TRUE(compositor.waitForLine("send text/plain;charset=utf-8"));
    EXPECT_EQ(compositor.linesStartingWith("send ").size(), 1) << "only the text was read";

    pasteboard.write({{Types::string, bytesOf("written back")}});
    // The compositor must have reported the new selection before "paste" is sent, or the paste
    // could run against the earlier one.
    ASSERT_TRUE(waitUntil([&] { return !compositor.linesStartingWith("selection ").isEmpty(); }));
    EXPECT_TRUE(compositor.linesStartingWith("selection ").constLast().contains("text/plain;charset=utf-8"));
    compositor.send("paste text/plain;charset=utf-8");
    // waitForLine matches the whole line, so text cut short or with anything added fails here.
    EXPECT_TRUE(compositor.waitForLine("pasted written back"));
    EXPECT_EQ(notices, 1) << "our own write was announced as a change";
}

TEST(DataControlProtocolTest, WhenBothProtocolsAreOfferedTheStandardOneIsUsed) {
    // wlroots' protocol is listed first.
    DataControlCompositor compositor({"--also-wlr"});
    ASSERT_TRUE(compositor.ready());
    auto connection = WaylandConnection::open(compositor.socket());
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->dataControlProtocol(), &extDataControl);
    WaylandPasteboard pasteboard(*connection);
    const auto before = pasteboard.changeCount();
    compositor.send("copy text/plain;charset=utf-8 standard");
    // No change handler is set in this test; the rising count alone tells that the copy has
    // arrived.
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() > before; }));
    EXPECT_EQ(pasteboard.string(Types::string), "standard");
    EXPECT_TRUE(compositor.linesStartingWith("bound ").contains("bound ext_data_control_manager_v1"));
}

TEST(DataControlProtocolTest, ThePrimarySelectionIsWatchedApartFromTheClipboard) {
    DataControlCompositor compositor;
    ASSERT_TRUE(compositor.ready());
    auto connection = WaylandConnection::open(compositor.socket());
    ASSERT_TRUE(connection);
    WaylandPasteboard primary(*connection, {}, nullptr, Selection::primary);
    ASSERT_TRUE(primary.isWatching());
    int notices = 0;
    primary.setOnChange([&] { ++notices; });

    // The clipboard changes first, so a notice wrongly given for it would be due before the
    // selection's own.
    compositor.send("copy text/plain;charset=utf-8 copied");
    compositor.send("select text/plain;charset=utf-8 selected");
    ASSERT_TRUE(waitUntil([&] { return notices == 1; }));
    EXPECT_EQ(primary.string(Types::string), "selected");
    // The wait above ends at the first notice. The pause leaves time for a second one, which would
    // make the count 2.
    testing::settle(std::chrono::milliseconds(200));
    EXPECT_EQ(notices, 1) << "the clipboard's change was announced as the selection's";
    // Reading the clipboard's "copied" as well would leave two lines.
    EXPECT_EQ(compositor.linesStartingWith("send ").size(), 1) << "only the selection was read";
}

}  // namespace
}  // namespace vellumor::platform
