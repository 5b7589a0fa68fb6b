// Ctrl+V through KWin's fake input, on the tests' own compositor, which can take fake input
// back while the program runs (the real KWin cannot be made to): from then on the paste is
// told as not typed, and no key goes out.
#include "app/platform/wayland/KWinFakeInputKeySender.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "DataControlCompositor.h"
#include "app/platform/wayland/WaylandConnection.h"

namespace vellumor::platform {
namespace {

using testing::DataControlCompositor;
using testing::waitUntil;

constexpr int controlKey = 29;
constexpr int shiftKey = 42;
constexpr int vKey = 47;

QString down(int key) { return QString("key %1 1").arg(key); }
QString up(int key) { return QString("key %1 0").arg(key); }

TEST(KWinFakeInputKeySenderTest, TypesThePasteUntilKWinTakesFakeInputBack) {
    DataControlCompositor compositor({"--fake-input"});
    ASSERT_TRUE(compositor.ready());
    auto connection = WaylandConnection::open(compositor.socket());
    ASSERT_TRUE(connection);
    KWinFakeInputKeySender keys(*connection);
    int notTyped = 0;
    keys.setOnNotTyped([&] { ++notTyped; });
    ASSERT_TRUE(keys.isTrusted());

    // Ctrl and Shift held around "v", every key pressed let go again, in order.
    keys.sendPaste(PasteShortcut::controlShiftV);
    ASSERT_TRUE(waitUntil([&] { return compositor.linesStartingWith("key ").endsWith(up(controlKey)); }))
        << compositor.linesStartingWith("key ").join(", ").toStdString();
    QStringList typed = compositor.linesStartingWith("key ");
    const QStringList pressed = typed.filter(QRegularExpression(" 1$"));
    EXPECT_EQ(pressed, (QStringList{down(controlKey), down(shiftKey), down(vKey)}));
    EXPECT_EQ(typed.mid(typed.indexOf(down(controlKey))),
              (QStringList{down(controlKey), down(shiftKey), down(vKey), up(vKey), up(shiftKey), up(controlKey)}));
    EXPECT_EQ(notTyped, 0);

    compositor.send("withdraw-fake-input");
    ASSERT_TRUE(waitUntil([&] {
        connection->dispatchArrived();
        return !keys.isTrusted();
    })) << "the withdrawal went unseen";
    const qsizetype before = compositor.linesStartingWith("key ").size();
    keys.sendPaste(PasteShortcut::controlV);
    EXPECT_EQ(notTyped, 1) << "the paste was not told as not typed";
    ASSERT_TRUE(connection->roundtrip());
    testing::settle(std::chrono::milliseconds(100));
    EXPECT_EQ(compositor.linesStartingWith("key ").size(), before) << "keys went out after the withdrawal";
}

}  // namespace
}  // namespace vellumor::platform
