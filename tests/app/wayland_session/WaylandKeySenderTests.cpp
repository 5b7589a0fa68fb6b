// The paste keystroke through the virtual keyboard, into a Qt text field that has the
// focus in a real compositor.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "TestSupport.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "app/platform/wayland/WaylandKeySender.h"
#include "app/platform/wayland/WaylandPasteboard.h"

namespace vellumor::platform {
namespace {

using namespace std::chrono_literals;
using testing::Helper;
using testing::waitUntil;

// The pid of the view with the focus, from sway's tree.
qint64 focusedPid() {
    // Walks the tree with a stack of its own instead of recursion. Output that is not JSON becomes
    // an empty object without focus or children, so a failed swaymsg gives 0, as does a focused
    // node without a pid.
    const auto tree = testing::run("swaymsg", {"-r", "-t", "get_tree"});
    std::vector<QJsonObject> nodes{QJsonDocument::fromJson(tree.output).object()};
    while (!nodes.empty()) {
        const QJsonObject node = nodes.back();
        nodes.pop_back();
        if (node.value("focused").toBool()) return node.value("pid").toInteger();
        for (const char* children : {"nodes", "floating_nodes"})
            for (const auto& child : node.value(children).toArray()) nodes.push_back(child.toObject());
    }
    return 0;
}

class WaylandKeySenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection_ = WaylandConnection::open();
        if (!connection_ || !connection_->virtualKeyboard() || qEnvironmentVariableIsEmpty("SWAYSOCK"))
            GTEST_SKIP() << "no sway session with a virtual keyboard";
        // Built from a reference to the connection, which is therefore declared first and
        // destroyed last.
        keys_ = std::make_unique<WaylandKeySender>(*connection_);
    }

    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<WaylandKeySender> keys_;
};

TEST_F(WaylandKeySenderTest, TrustedWhenTheCompositorOffersAVirtualKeyboardAndFindsKeysByLayout) {
    EXPECT_TRUE(keys_->isTrusted());
    // Positions on an ANSI keyboard in the default (US) layout.
    EXPECT_EQ(keys_->keyCode(U'v'), 9u);
    EXPECT_EQ(keys_->keyCode(U'a'), 0u);
    EXPECT_EQ(keys_->keyCode(U'1'), 18u);
    // The US layout has no key for this character, so there is no code to send; a wrong guess
    // would type something else.
    EXPECT_EQ(keys_->keyCode(U'é'), std::nullopt);
}

TEST_F(WaylandKeySenderTest, PastesOurClipboardIntoTheFocusedApplication) {
    WaylandPasteboard pasteboard(*connection_);
    // Read before the write, so the wait below can tell the new clipboard from the old one. The
    // paste must not be sent before that change has arrived.
    const auto before = pasteboard.changeCount();
    const std::string text = "pasted through the compositor";
    pasteboard.write({{PasteboardTypes::string, Bytes(text.begin(), text.end())}});
    ASSERT_TRUE(waitUntil([&] { return pasteboard.changeCount() != before; }));

    // Set before the target is started, so that it inherits the platform and opens its window in
    // the compositor.
    qputenv("QT_QPA_PLATFORM", "wayland");
    Helper target(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(target.line("ready"));
    // The target being ready does not mean that it has the focus, and the keystroke goes to
    // whichever window has it. Sway's tree is asked until the focused view belongs to the target.
    ASSERT_TRUE(waitUntil([&] { return focusedPid() == target.pid(); }));

    keys_->sendPaste(PasteShortcut::controlV);
    // Our clipboard is served while the target reads it.
    std::optional<QByteArray> pasted;
    // The target's paste asks this process for the text, so waiting for its line without
    // dispatching would block both sides. The short 10ms wait keeps the two steps alternating
    // until the line arrives.
    ASSERT_TRUE(waitUntil([&] {
        connection_->dispatchArrived();
        pasted = target.line("text:", 10ms);
        return pasted.has_value();
    }));
    EXPECT_EQ(*pasted, "text:" + QByteArray::fromStdString(text));
}

}  // namespace
}  // namespace vellumor::platform
