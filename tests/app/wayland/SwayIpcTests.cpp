/*
 * Tests the client side of sway's IPC socket against a fake that records requests and can answer
 * with prepared bytes. The first test covers good answers, the others cover errors reported by
 * sway and answers that are damaged, mismatched or absent. A query without a usable answer yields
 * nullopt, while a command yields a result with success false and an error text.
 */
#include "app/platform/wayland/SwayIpc.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QTemporaryDir>

#include "FakeSway.h"

namespace vellumor::platform {
namespace {

using testing::FakeSway;

TEST(SwayIpcTest, SpeaksTheWireFormatForEachMessage) {
    FakeSway sway;
    sway.setTree(QJsonObject{{"id", 1}, {"type", "root"}});
    sway.setConfig("bindsym Mod4+Return exec foot\n");
    SwayIpc ipc(sway.path());

    auto version = ipc.version();
    ASSERT_TRUE(version);
    EXPECT_EQ(version->value("major").toInt(), 1);
    auto tree = ipc.tree();
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->value("type").toString(), "root");
    auto config = ipc.config();
    ASSERT_TRUE(config);
    EXPECT_EQ(config->value("config").toString(), "bindsym Mod4+Return exec foot\n");
    EXPECT_TRUE(ipc.runCommand("nop").success);

    // The message types in the order of the calls above: 7 version, 4 tree, 9 configuration, 0
    // command.
    EXPECT_EQ(sway.requestTypes(), (std::vector<std::uint32_t>{7, 4, 9, 0}));
    EXPECT_EQ(sway.commands(), std::vector<std::string>{"nop"});
}

TEST(SwayIpcTest, ACommandListFailsWithTheErrorOfTheFirstFailure) {
    FakeSway sway;
    SwayIpc ipc(sway.path());
    // One answer with three results, as for the three commands below. The success in front must
    // not hide the failure, and the error "later" must not replace the first one.
    sway.setRawAnswer(FakeSway::frame(
        0, R"([{"success":true},{"success":false,"error":"Unknown command 'frob'"},{"success":false,"error":"later"}])"));
    const auto result = ipc.runCommand("nop; frob; nop");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.error, "Unknown command 'frob'");

    sway.setCommandError("No matching node.");
    EXPECT_EQ(ipc.runCommand("[con_id=4] focus").error, "No matching node.");
}

TEST(SwayIpcTest, BrokenOrMissingAnswersAreNoAnswer) {
    FakeSway sway;
    SwayIpc ipc(sway.path());
    // A frame starts with a six-byte magic, followed by a four-byte length. So mid(6) cuts off the
    // magic, and replace(6, 4, ...) overwrites the length: 64 on a little-endian machine, where
    // two bytes follow, and then 2147483647. The second row is a well-formed frame, but of type 7
    // where the tree is type 4.
    const std::vector<std::pair<const char*, QByteArray>> broken{
        {"not JSON", FakeSway::frame(4, "{\"id\":")},
        {"an answer to another message", FakeSway::frame(7, "{}")},
        {"a wrong magic", QByteArray("i3-ipX") + FakeSway::frame(4, "{}").mid(6)},
        {"a length past the end", FakeSway::frame(4, "{}").replace(6, 4, QByteArray("\x40\x00\x00\x00", 4))},
        {"a length too large to be sway's", FakeSway::frame(4, "{}").replace(6, 4, QByteArray("\xff\xff\xff\x7f", 4))},
    };
    // The same SwayIpc is used for every row, so one broken answer must not spoil the next
    // request.
    for (const auto& [what, bytes] : broken) {
        sway.setRawAnswer(bytes);
        EXPECT_EQ(ipc.tree(), std::nullopt) << what;
    }
    sway.setRawAnswer(FakeSway::frame(0, "{}"));
    EXPECT_EQ(ipc.runCommand("nop").error, "no answer") << "a command answered with something else than a list";

    sway.setSilent(true);
    EXPECT_EQ(ipc.tree(), std::nullopt);
    EXPECT_EQ(ipc.runCommand("nop").error, "no answer");

    QTemporaryDir scratch;
    // The folder exists but holds no socket, so connecting fails.
    EXPECT_EQ(SwayIpc(scratch.filePath("gone.sock").toStdString()).version(), std::nullopt);
    EXPECT_EQ(SwayIpc("").version(), std::nullopt);
    // Linux leaves 108 bytes for the path in a Unix socket address; 200 characters must be
    // refused, not cut short.
    EXPECT_EQ(SwayIpc(std::string(200, 'x')).version(), std::nullopt) << "longer than a socket address holds";
}

}  // namespace
}  // namespace vellumor::platform
