#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "TestSupport.h"
#include "app/model/PasteService.h"
#include "app/platform/PasteboardTypes.h"
#include "app/platform/x11/X11Applications.h"
#include "app/platform/x11/X11KeySender.h"
#include "app/platform/x11/X11Pasteboard.h"

namespace vellumor::platform {
namespace {

namespace T = PasteboardTypes;
using namespace std::chrono_literals;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(X11Paste, PastesIntoTheReactivatedWindowEvenWithModifiersStillHeld) {
    X11Pasteboard pasteboard;
    X11Applications applications;
    X11KeySender keys;
    ASSERT_TRUE(keys.isTrusted());  // Xvfb has XTest

    testing::Helper target(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(target.line("ready"));
    std::optional<RunningApplication> remembered;
    ASSERT_TRUE(testing::waitUntil([&] {
        remembered = applications.frontmost();
        return remembered && remembered->processID == target.pid();
    }));

    // Another window takes the focus, as the panel's owner would, and gives it back.
    QWidget panel;
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(testing::waitUntil([&] { return panel.isActiveWindow(); }));
    testing::settle();
    auto ours = applications.frontmost();
    ASSERT_TRUE(ours && ours->processID == QCoreApplication::applicationPid());

    pasteboard.write({{T::string, bytes("first")}, {T::ownItem, {}}});
    ASSERT_TRUE(applications.activate(*remembered));
    ASSERT_TRUE(testing::waitUntil([&] {
        auto front = applications.frontmost();
        return front && front->windowToken == remembered->windowToken;
    }));
    keys.sendPaste(PasteShortcut::controlV);
    EXPECT_TRUE(target.line("text:first"));

    // The user still holds Super+Shift from the shortcut that opened the panel.
    pasteboard.write({{T::string, bytes("-second")}, {T::ownItem, {}}});
    ASSERT_EQ(testing::run("xdotool", {"keydown", "super+shift"}).exitCode, 0);
    keys.sendPaste(PasteShortcut::controlV);
    EXPECT_TRUE(target.line("text:first-second"));
    testing::run("xdotool", {"keyup", "super+shift"});
}

}  // namespace
}  // namespace vellumor::platform

namespace vellumor::platform {
namespace {

TEST(X11Paste, UsesTheKeyThatTypesVInTheCurrentLayout) {
    // On Dvorak the key in V's place types "k"; Ctrl+K would not paste.
    ASSERT_EQ(testing::run("setxkbmap", {"-layout", "us", "-variant", "dvorak"}).exitCode, 0);
    struct Restore {
        ~Restore() { testing::run("setxkbmap", {"-layout", "us"}); }
    } restore;

    X11Pasteboard pasteboard;
    X11Applications applications;
    X11KeySender keys;
    testing::Helper target(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(target.line("ready"));
    ASSERT_TRUE(testing::waitUntil([&] {
        auto front = applications.frontmost();
        return front && front->processID == target.pid();
    }));
    pasteboard.write({{T::string, bytes("dvorak")}, {T::ownItem, {}}});
    keys.sendPaste(PasteShortcut::controlV);
    EXPECT_TRUE(target.line("text:dvorak"));
}

// A terminal reads Ctrl+V as a character of its own: what arrives there is the text only
// when the terminal is recognised and gets Ctrl+Shift+V.
TEST(X11Paste, ATerminalGetsItsOwnPasteShortcutAndTheText) {
    X11Pasteboard pasteboard;
    X11Applications applications;
    X11KeySender keys;
    QTemporaryDir scratch;
    const QString received = scratch.filePath("received");
    // Raw and silent, so every byte the terminal is given lands in the file as it comes.
    testing::Helper terminal("stterm", {"-e", "sh", "-c", "stty raw -echo; exec cat > '" + received + "'"});
    std::optional<RunningApplication> front;
    ASSERT_TRUE(testing::waitUntil([&] {
        front = applications.frontmost();
        // Its class comes a moment after the window itself.
        return front && front->processID == terminal.pid() && !front->aliases.empty();
    })) << "the terminal never came to the front";
    EXPECT_EQ(PasteService::pasteShortcut(front, applications), PasteShortcut::controlShiftV);
    testing::settle();

    pasteboard.write({{T::string, bytes("echo pasted")}, {T::ownItem, {}}});
    keys.sendPaste(PasteService::pasteShortcut(front, applications));
    QByteArray text;
    EXPECT_TRUE(testing::waitUntil([&] {
        QFile file(received);
        text = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        return !text.isEmpty();
    }, 5s));
    EXPECT_EQ(text, "echo pasted");
}

}  // namespace
}  // namespace vellumor::platform
