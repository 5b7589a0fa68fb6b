// The program binary on sway as its users run it: copies made by Wayland clients are
// recorded with the application in front (the one in front when the copy was made, however
// busy the program is then), secrets are never read, the compositor's
// shortcut opens the panel, which pastes into the window that was in front, and what was
// copied stays on the clipboard after its owner has gone.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRect>
#include <functional>
#include <memory>
#include <vector>

#include "WaylandProgram.h"

namespace vellumor::e2e {
namespace {

using testing::entriesIn;
using testing::entryWithText;
using testing::Helper;
using testing::waitUntil;

const QString programAppID = "app.vellumor.Vellumor";

// A window (a view) in sway's tree.
struct View {
    QString appID;
    qint64 pid = 0;
    bool visible = false;
    bool focused = false;
    QRect rect;  // in the output layout
};

QRect rectOf(const QJsonObject& node) {
    const QJsonObject rect = node["rect"].toObject();
    return QRect(rect["x"].toInt(), rect["y"].toInt(), rect["width"].toInt(), rect["height"].toInt());
}

std::vector<View> views() {
    const auto tree = testing::run("swaymsg", {"-r", "-t", "get_tree"});
    std::vector<View> out;
    std::function<void(const QJsonObject&)> visit = [&](const QJsonObject& node) {
        if (node.contains("app_id") && node["pid"].toInteger() > 0)
            out.push_back({node["app_id"].toString(), node["pid"].toInteger(), node["visible"].toBool(),
                           node["focused"].toBool(), rectOf(node)});
        for (const char* children : {"nodes", "floating_nodes"})
            for (const QJsonValue& child : node[children].toArray()) visit(child.toObject());
    };
    visit(QJsonDocument::fromJson(tree.output).object());
    return out;
}

bool inFront(const QString& appID) {
    for (const View& view : views())
        if (view.appID == appID && view.focused) return true;
    return false;
}

// A window of the process has the keyboard focus.
bool hasFocus(qint64 pid) {
    for (const View& view : views())
        if (view.pid == pid && view.focused) return true;
    return false;
}

bool focus(const QString& appID) {
    return testing::run("swaymsg", {QString("[app_id=\"^%1$\"] focus").arg(appID)}).exitCode == 0;
}

// Focuses the window of `appID` and waits until sway says it is in front.
::testing::AssertionResult bringToFront(const QString& appID) {
    if (!focus(appID)) return ::testing::AssertionFailure() << "sway refused to focus " << appID.toStdString();
    if (!waitUntil([&] { return inFront(appID); }))
        return ::testing::AssertionFailure() << appID.toStdString() << " never came to the front";
    return ::testing::AssertionSuccess();
}

// The panel: a window of the program's own application id, on the screen with the focus.
bool panelShown(qint64 pid) {
    for (const View& view : views())
        if (view.pid == pid && view.appID == programAppID && view.visible && view.focused) return true;
    return false;
}

bool panelHidden(qint64 pid) {
    for (const View& view : views())
        if (view.pid == pid && view.visible) return false;
    return true;
}

// The clipboard as another client pastes it; none when it is empty.
std::optional<QByteArray> pasted() {
    const auto result = testing::run("wl-paste", {"--no-newline"});
    if (!result.finished || result.exitCode != 0) return std::nullopt;
    return result.output;
}

// The program looks at the clipboard twice a second: what it has not done after three
// looks, it does not do.
constexpr auto threeLooks = 1500ms;

bool entriesStayAt(const fs::path& data, std::size_t count) {
    return !waitUntil([&] { return entriesIn(data).size() != count; }, threeLooks);
}

// One virtual keyboard for the whole test, as a person has one.
class Keyboard {
public:
    Keyboard() : helper_(VELLUMOR_VIRTUAL_KEYBOARD, {}) { ready_ = helper_.nextLine() == "ready"; }

    bool ready() const { return ready_; }
    // "key super+shift+v", "key Return", "type some words": true once the compositor has
    // passed it on.
    bool operator()(const QByteArray& command) { return helper_.ask(command) == "done"; }

private:
    testing::Conversation helper_;
    bool ready_ = false;
};

// A Qt application on the compositor rather than through Xwayland.
std::unique_ptr<Helper> startQtClient(const QString& program, const QStringList& arguments) {
    return std::make_unique<Helper>("/usr/bin/env", QStringList{"QT_QPA_PLATFORM=wayland", program} + arguments,
                                    QByteArray{}, false);
}

// The types of a copy that were read other than a password manager's hint, which says
// whether the rest may be read.
QStringList contentRead(OwnerProcess& owner) {
    QStringList read = owner.after("send ");
    read.removeAll("x-kde-passwordManagerHint");
    return read;
}

class SwayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(keyboard.ready()) << "no virtual keyboard"; }

    // The program on a fresh data folder, up once a second start has made it show its
    // panel and Escape has hidden it again: its event loop runs, and with it the monitor.
    std::unique_ptr<ProgramProcess> startProgram(const fs::path& data) {
        fs::remove(programSocket());  // left by the program of an earlier test, which was killed
        auto program = startUntilListening(data);
        {
            ProgramProcess second(data);
            EXPECT_EQ(second.waitForExit(10s), 0) << "a second start did not end";
        }
        EXPECT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "a second start showed no panel";
        EXPECT_TRUE(keyboard("key Escape"));
        EXPECT_TRUE(waitUntil([&] { return panelHidden(program->pid()); })) << "Escape left the panel open";
        return program;
    }

    Keyboard keyboard;
};

TEST_F(SwayTest, CopiesFromWlCopyAndFromAQtWindowAreRecordedWithTheApplicationInFront) {
    testing::installProbeEntry("org.example.Copier", "Copier Pad");
    const fs::path data = dataFolder("data-capture");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());

    ASSERT_EQ(testing::run("wl-copy", {"copied by wl-copy"}).exitCode, 0);
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "copied by wl-copy").has_value(); }))
        << "a copy by wl-copy was not recorded";

    auto copier = startQtClient(VELLUMOR_QT_COPIER, {"org.example.Copier", "copied in a Qt window"});
    ASSERT_TRUE(copier->line("ready"));
    ASSERT_TRUE(waitUntil([] { return inFront("org.example.Copier"); }));
    ASSERT_TRUE(keyboard("key c"));
    ASSERT_TRUE(copier->line("copied"));
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "copied in a Qt window").has_value(); }))
        << "a copy by a Qt window was not recorded";
    const ClipItem item = *entryWithText(data, "copied in a Qt window");
    EXPECT_EQ(item.sourceBundleID, "org.example.Copier");
    EXPECT_EQ(item.sourceAppName, "Copier Pad");
    EXPECT_EQ(entriesIn(data).size(), 2u);
    copier->process().write("quit\n");
}

TEST_F(SwayTest, SecretCopiesAreNeitherStoredNorRead) {
    struct Case {
        const char* name;
        QStringList offer;
    };
    const std::vector<Case> cases{
        {"marked secret by a password manager",
         {"x-kde-passwordManagerHint", "secret", "text/plain;charset=utf-8", "hunter2", "text/plain", "hunter2"}},
        {"marked concealed", {"org.nspasteboard.ConcealedType", "", "text/plain", "hunter3"}},
        {"marked concealed by a MIME type",
         {"text/plain", "hunter5", "application/x-nspasteboard-concealed-type", "", "text/uri-list", "file:///vault"}},
    };
    const fs::path data = dataFolder("data-secret");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());

    std::size_t ordinary = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto secret = own(c.offer);
        // Three looks without reading any content; then an ordinary copy is recorded, so
        // the program was watching.
        waitUntil([&] { return !contentRead(*secret).isEmpty(); }, threeLooks);
        const QString after = QString("an ordinary copy %1").arg(++ordinary);
        auto plain = ownText(after);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, after.toStdString()).has_value(); }));
        EXPECT_TRUE(contentRead(*secret).isEmpty()) << contentRead(*secret).join(", ").toStdString();
        EXPECT_EQ(entriesIn(data).size(), ordinary) << "the secret copy was stored";
    }
}

// An owner that never answers holds the program's event loop for its whole read bound; a
// password manager's copy made meanwhile, with the focus moving on 20 ms later, is judged
// by the password manager all the same.
TEST_F(SwayTest, APasswordManagersCopyStaysUnreadWhenTheFocusMovesOnWhileTheProgramIsBusy) {
    const fs::path data = dataFolder("data-busy");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    auto passwordManager = startQtClient(VELLUMOR_QT_COPIER, {"org.keepassxc.KeePassXC", "its own copy"});
    ASSERT_TRUE(passwordManager->line("ready"));
    auto bystander = startQtClient(VELLUMOR_QT_COPIER, {"org.example.Bystander", "its own copy"});
    ASSERT_TRUE(bystander->line("ready"));

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(bringToFront("org.example.Bystander"));
        auto silent = own({"--silent", "text/plain;charset=utf-8", "never sent"});
        ASSERT_TRUE(silent->waitForLine("send ")) << "the program did not start reading the silent owner";

        ASSERT_TRUE(bringToFront("org.keepassxc.KeePassXC"));
        auto secret = ownText(QString("secret %1").arg(run));
        testing::settle(20ms);
        ASSERT_TRUE(focus("org.example.Bystander"));
        // Past the read bound (1 s), so the program comes to the secret before a later copy
        // replaces it; then, taking changes in order, it has judged the secret once the later
        // copy is in.
        testing::settle(2s);
        const QString ordinary = QString("an ordinary copy %1").arg(run);
        auto plain = ownText(ordinary);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, ordinary.toStdString()).has_value(); }));
        EXPECT_TRUE(contentRead(*secret).isEmpty()) << contentRead(*secret).join(", ").toStdString();
    }
    for (const ClipItem& item : entriesIn(data)) EXPECT_FALSE(item.text.starts_with("secret")) << item.text;
}

TEST_F(SwayTest, TheShortcutsPanelFiltersAndPastesIntoTheWindowThatWasInFront) {
    const fs::path data = dataFolder("data-panel");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    for (const char* text : {"alpha invoice", "beta meeting", "gamma report"}) {
        auto owner = ownText(text);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }

    auto target = startQtClient(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(target->line("ready"));
    ASSERT_TRUE(waitUntil([&] { return hasFocus(target->pid()); })) << "the text field never had the focus";

    ASSERT_TRUE(keyboard("key super+shift+v"));
    ASSERT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "the shortcut showed no panel";
    ASSERT_TRUE(keyboard("type meet"));
    ASSERT_TRUE(keyboard("key Return"));
    EXPECT_TRUE(target->line("text:beta meeting")) << "the filtered entry was not pasted";
    EXPECT_TRUE(waitUntil([&] { return panelHidden(program->pid()); }));

    // The paste is the program's own copy: not recorded again, while a later copy is.
    EXPECT_TRUE(entriesStayAt(data, 3)) << "the paste was recorded";
    auto later = ownText("delta after the paste");
    EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "delta after the paste").has_value(); }));
    EXPECT_EQ(entriesIn(data).size(), 4u);
}

// Whether a window of the program is on the screen: the panel, or anything else that
// sway would give the focus to (a notice drawn on the overlay layer is no window).
bool programWindowShown(qint64 pid) {
    for (const View& view : views())
        if (view.pid == pid && view.visible) return true;
    return false;
}

// Marked entries go into the three fields of a form in copy order: Return pastes the
// oldest, and each press of Paste next, a sway binding that starts the program again with
// --paste-next, pastes the next one into the window in front. The notices ("2 of 3") take
// no keys: the Tab typed between pastes reaches the form.
TEST_F(SwayTest, PasteNextPastesTheMarkedEntriesInCopyOrderThroughItsSwayBinding) {
    const fs::path data = dataFolder("data-paste-next");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    for (const char* text : {"alpha invoice", "beta meeting", "gamma report"}) {
        auto owner = ownText(text);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }
    auto target = startQtClient(VELLUMOR_PASTE_TARGET, {"--fields", "3"});
    ASSERT_TRUE(target->line("ready"));
    const auto formInFront = [&] { return hasFocus(target->pid()); };
    ASSERT_TRUE(waitUntil(formInFront)) << "the form never had the focus";

    ASSERT_TRUE(keyboard("key super+shift+v"));
    ASSERT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "the shortcut showed no panel";
    for (const char* key : {"key ctrl+space", "key shift+Down", "key shift+Down", "key Return"})
        ASSERT_TRUE(keyboard(key));
    EXPECT_TRUE(target->line("field1:alpha invoice")) << "the oldest marked entry was not pasted";
    EXPECT_TRUE(waitUntil([&] { return panelHidden(program->pid()); }));

    for (const char* expected : {"field2:beta meeting", "field3:gamma report"}) {
        SCOPED_TRACE(expected);
        // The notice of the last paste is still up: the focus is the form's all the same.
        EXPECT_FALSE(programWindowShown(program->pid())) << "a window of the program is on the screen";
        ASSERT_TRUE(formInFront()) << "the form lost the focus";
        ASSERT_TRUE(keyboard("key Tab"));
        ASSERT_TRUE(keyboard("key super+shift+n"));
        EXPECT_TRUE(target->line(expected)) << "Paste next pasted nothing";
    }
    // Past the end nothing more is pasted, however long one waits.
    ASSERT_TRUE(keyboard("key super+shift+n"));
    EXPECT_TRUE(entriesStayAt(data, 3)) << "a paste from the queue was recorded";
    EXPECT_EQ(target->lines("field"),
              QByteArrayList({"field1:alpha invoice", "field2:beta meeting", "field3:gamma report"}));
    EXPECT_TRUE(formInFront());
}

// The output layout: where the screens are, which the pointer's positions are taken from.
QRect layoutRect() {
    return rectOf(QJsonDocument::fromJson(testing::run("swaymsg", {"-r", "-t", "get_tree"}).output).object());
}

// What is on the screen in this rectangle, as grim captures it.
QByteArray screenPixels(const QRect& area) {
    const QString geometry = QString("%1,%2 %3x%4").arg(area.x()).arg(area.y()).arg(area.width()).arg(area.height());
    return testing::run("grim", {"-t", "ppm", "-g", geometry, "-"}).output;
}

// Collect Copies, chosen in the gear menu of the panel with the mouse and the keyboard,
// queues the copies made from then on: Paste next puts them into the fields of a form in
// the order they were copied, and past the last one pastes nothing.
TEST_F(SwayTest, CollectCopiesQueuesFreshCopiesThatPasteNextPastesInCopyOrder) {
    const fs::path data = dataFolder("data-collect");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    auto earlier = ownText("copied before collecting");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "copied before collecting").has_value(); }));
    auto target = startQtClient(VELLUMOR_PASTE_TARGET, {"--fields", "3"});
    ASSERT_TRUE(target->line("ready"));
    const auto formInFront = [&] { return hasFocus(target->pid()); };
    ASSERT_TRUE(waitUntil(formInFront)) << "the form never had the focus";

    ASSERT_TRUE(keyboard("key super+shift+v"));
    ASSERT_TRUE(waitUntil([&] { return panelShown(program->pid()); })) << "the shortcut showed no panel";
    QRect panel;
    for (const View& view : views())
        if (view.pid == program->pid() && view.visible) panel = view.rect;
    ASSERT_FALSE(panel.isEmpty());
    // The gear sits at the right end of the footer; its menu opens above it, to its left.
    const QPoint gear(panel.right() - 20, panel.bottom() - 16);
    const QRect menuArea(gear.x() - 120, gear.y() - 60, 100, 40);
    const QByteArray before = screenPixels(menuArea);
    ASSERT_FALSE(before.isEmpty()) << "grim captured nothing";
    const QRect layout = layoutRect();
    testing::Conversation pointer(VELLUMOR_VIRTUAL_POINTER,
                                  {QString::number(layout.width()), QString::number(layout.height())});
    ASSERT_EQ(pointer.nextLine(), "ready") << "no virtual pointer";
    ASSERT_EQ(pointer.ask(QString("click %1 %2").arg(gear.x()).arg(gear.y()).toUtf8()), "done");
    ASSERT_TRUE(waitUntil([&] { return screenPixels(menuArea) != before; })) << "the gear opened no menu";
    // Pause, then Collect Copies.
    for (const char* key : {"key Down", "key Down", "key Return"}) ASSERT_TRUE(keyboard(key));
    ASSERT_TRUE(waitUntil([&] { return panelHidden(program->pid()); })) << "the menu left the panel open";
    ASSERT_TRUE(waitUntil(formInFront)) << "the form did not get the focus back";

    for (const char* text : {"one collected", "two collected", "three collected"}) {
        auto owner = ownText(text);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }
    for (const char* expected : {"field1:one collected", "field2:two collected", "field3:three collected"}) {
        SCOPED_TRACE(expected);
        ASSERT_TRUE(keyboard("key super+shift+n"));
        EXPECT_TRUE(target->line(expected)) << "Paste next did not paste the next copy";
        ASSERT_TRUE(keyboard("key Tab"));  // past the last field, back to the first
    }
    ASSERT_TRUE(keyboard("key super+shift+n"));
    EXPECT_TRUE(entriesStayAt(data, 4)) << "a paste from the queue was recorded";
    EXPECT_EQ(target->lines("field"),
              QByteArrayList({"field1:one collected", "field2:two collected", "field3:three collected"}));
}

// The mouse selection, made by a client as a drag would (the text growing step by step):
// with the setting on its last text is one entry; with it off nothing of it is read.
TEST_F(SwayTest, TheMouseSelectionIsOneEntryWithTheSettingOnAndUnreadWithItOff) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        const fs::path data = dataFolder(on ? "data-selection-on" : "data-selection-off");
        std::ofstream(data / "settings.json")
            << (on ? R"({"hasSeenWelcome":true,"recordMouseSelections":true})" : R"({"hasSeenWelcome":true})");
        auto program = startProgram(data);
        ASSERT_FALSE(HasFailure());
        std::vector<std::unique_ptr<OwnerProcess>> steps;
        for (const char* text : {"sel", "selected", "selected on sway"}) {
            steps.push_back(own({"--primary", "text/plain;charset=utf-8", text}));
            testing::settle(50ms);
        }
        // Past the rest and the hold of a selection, with room for a loaded machine.
        testing::settle(3s);
        int read = 0;
        for (auto& step : steps) read += static_cast<int>(step->after("send ").size());
        if (on) {
            EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "selected on sway").has_value(); }));
            EXPECT_EQ(entriesIn(data).size(), 1u) << "a step of the selection was recorded";
            EXPECT_GE(read, 1) << "the selection was recorded unread";
        } else {
            EXPECT_EQ(read, 0) << "the selection was read with the setting off";
            EXPECT_TRUE(entriesIn(data).empty());
        }
        // The clipboard is recorded either way.
        auto copied = ownText(on ? "copied with it on" : "copied with it off");
        EXPECT_TRUE(waitUntil([&] { return entryWithText(data, on ? "copied with it on" : "copied with it off").has_value(); }));
    }
}

// A selection made while a password manager is in front, the program busy with a silent
// clipboard owner and the focus moving on 20 ms later, is judged by the password manager.
TEST_F(SwayTest, AMouseSelectionInAPasswordManagerStaysUnreadWhenTheFocusMovesOnWhileTheProgramIsBusy) {
    const fs::path data = dataFolder("data-selection-busy");
    std::ofstream(data / "settings.json") << R"({"hasSeenWelcome":true,"recordMouseSelections":true})";
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());
    auto passwordManager = startQtClient(VELLUMOR_QT_COPIER, {"org.keepassxc.KeePassXC", "its own copy"});
    ASSERT_TRUE(passwordManager->line("ready"));
    auto bystander = startQtClient(VELLUMOR_QT_COPIER, {"org.example.Bystander", "its own copy"});
    ASSERT_TRUE(bystander->line("ready"));

    ASSERT_TRUE(bringToFront("org.example.Bystander"));
    auto silent = own({"--silent", "text/plain;charset=utf-8", "never sent"});
    ASSERT_TRUE(silent->waitForLine("send ")) << "the program did not start reading the silent owner";

    ASSERT_TRUE(bringToFront("org.keepassxc.KeePassXC"));
    auto secret = own({"--primary", "text/plain;charset=utf-8", "selected secret"});
    testing::settle(20ms);
    ASSERT_TRUE(focus("org.example.Bystander"));
    // Past the read bound of the silent owner and the rest and hold of a selection.
    testing::settle(4s);
    auto plain = ownText("an ordinary copy");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "an ordinary copy").has_value(); }));
    EXPECT_TRUE(contentRead(*secret).isEmpty()) << contentRead(*secret).join(", ").toStdString();
    EXPECT_FALSE(entryWithText(data, "selected secret").has_value());
}

TEST_F(SwayTest, TheClipboardKeepsWhatWasCopiedAfterTheCopyingClientExits) {
    const fs::path data = dataFolder("data-keep");
    auto program = startProgram(data);
    ASSERT_FALSE(HasFailure());

    auto owner = ownText("outlives its owner");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "outlives its owner").has_value(); }));
    owner.reset();
    EXPECT_TRUE(waitUntil([] { return pasted() == QByteArray("outlives its owner"); }))
        << "the clipboard was left empty when its owner exited";

    // Taking the clipboard over is no copy of its own.
    EXPECT_TRUE(entriesStayAt(data, 1)) << "taking the clipboard over was recorded";
    auto later = ownText("copied after the owner left");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "copied after the owner left").has_value(); }));
    EXPECT_EQ(entriesIn(data).size(), 2u);
}

}  // namespace
}  // namespace vellumor::e2e
