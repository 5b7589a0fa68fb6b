/*
 * Tests recording a new global shortcut, from the translation of a single Qt key event up to the
 * saved setting. While a HotkeyRecorder records, the registered shortcut is released and the edit
 * shortcuts are suspended, so that every combination can reach it; each way of ending must undo
 * both. Recording ends with Escape, the main button, an accepted or refused combination, stop(),
 * or hiding the widget. The tests send keys to a text field next to the recorder, which shows that
 * the recorder catches them before the focused widget does. The shortcut center and the edit
 * shortcuts are shared by the whole process, so a recording left open would reach into later
 * tests.
 */
#include "app/settings/HotkeyRecorder.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "SettingsFixture.h"
#include "core/Hotkey.h"

namespace vellumor {
namespace {

using testing::press;

constexpr std::int64_t control = Hotkey::Modifiers::control, option = Hotkey::Modifiers::option,
                       shift = Hotkey::Modifiers::shift, command = Hotkey::Modifiers::command;
// The position code of the K key, not a Qt key value or a character; hotkeyFor translates
// Qt::Key_K into it.
constexpr std::uint32_t keyK = 40;

TEST(HotkeyForTest, KeysBecomeTheirPositionsAndModifiersTheirFlags) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<Hotkey> expected;
    };
    // Qt's Meta becomes command, Control becomes control and Alt becomes option. The keypad flag
    // is dropped, so Ctrl with a keypad 1 equals Ctrl+1 at position 18. A modifier pressed alone,
    // or a key without a known position, gives no hotkey. Plain F5 and Escape are translated too;
    // whether a combination is acceptable is decided later, by the recorder.
    const std::vector<Case> cases{
        {Qt::Key_V, Qt::MetaModifier | Qt::ShiftModifier, Hotkey::defaultHotkey()},
        {Qt::Key_K, Qt::ControlModifier | Qt::AltModifier, Hotkey{keyK, {control | option}}},
        {Qt::Key_Space, Qt::AltModifier | Qt::MetaModifier, Hotkey{49, {option | command}}},
        {Qt::Key_F5, Qt::NoModifier, Hotkey{96, {0}}},
        {Qt::Key_Escape, Qt::NoModifier, Hotkey{53, {0}}},
        {Qt::Key_1, Qt::ControlModifier | Qt::KeypadModifier, Hotkey{18, {control}}},
        {Qt::Key_Shift, Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Meta, Qt::MetaModifier, std::nullopt},
        {Qt::Key_MediaPlay, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
        EXPECT_EQ(hotkeyFor(event), c.expected) << "Qt key " << std::hex << c.key;
    }
}

// A recorder in a window beside a text field, as in the settings window.
class HotkeyRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(&window);
        // The window owns the field and the recorder as their parent, so the raw pointers are
        // never deleted here.
        recorder = new HotkeyRecorder(app.model(), &window);
        layout->addWidget(field);
        layout->addWidget(recorder);
        window.show();
        field->setFocus();
    }
    // The state outside a recording needs all three: the recorder stopped, the edit shortcuts
    // active again and the global shortcut registered again. Checking isRecording() alone would
    // miss a shortcut that was released and never taken back.
    bool isIdle() {
        return !recorder->isRecording() && !EditShortcuts::isSuspended() && HotkeyCenter::shared().isRegistered();
    }

    // Declared before the window because members are destroyed in reverse order: the window takes
    // its child recorder down while the model it was given still exists.
    testing::SettingsFixture app;
    QWidget window;
    QLineEdit* field = nullptr;
    HotkeyRecorder* recorder = nullptr;
};

TEST_F(HotkeyRecorderTest, RecordingReleasesTheShortcutAndEscapeRestoresItUnchanged) {
    EXPECT_EQ(recorder->mainButton().text(), "Super+Shift+V");
    // isVisibleTo asks whether the button would show if the window did, so the result does not
    // depend on the window really being on the screen. The link stays hidden as long as the
    // default shortcut is set.
    EXPECT_FALSE(recorder->resetButton().isVisibleTo(&window));
    recorder->mainButton().click();
    EXPECT_TRUE(recorder->isRecording());
    EXPECT_TRUE(EditShortcuts::isSuspended());
    EXPECT_FALSE(HotkeyCenter::shared().isRegistered());
    EXPECT_FALSE(app.opensPanel(Hotkey::defaultHotkey())) << "the shortcut must reach the recorder";
    EXPECT_EQ(recorder->mainButton().text(), "Type a shortcut…");

    // Keys go to the recorder, never to the focused field.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    QApplication::sendEvent(field, &letter);
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(app.model().settings().hotkey, Hotkey::defaultHotkey());
    EXPECT_TRUE(app.opensPanel(Hotkey::defaultHotkey()));
    EXPECT_EQ(recorder->mainButton().text(), "Super+Shift+V");

    // The main button ends a recording too.
    recorder->mainButton().click();
    recorder->mainButton().click();
    EXPECT_TRUE(isIdle());
}

TEST_F(HotkeyRecorderTest, AnInvalidCombinationKeepsRecordingAndAValidOneIsSavedAndWorksAtOnce) {
    recorder->start();
    // Three combinations that are refused without ending the recording: no modifier, Shift alone,
    // and a key without a position even though Super is held.
    for (const auto& [key, modifiers] : std::vector<std::pair<int, Qt::KeyboardModifiers>>{
             {Qt::Key_K, Qt::NoModifier}, {Qt::Key_K, Qt::ShiftModifier}, {Qt::Key_MediaPlay, Qt::MetaModifier}}) {
        // The event carries the text "k", which the focused field would insert if the recorder let
        // the event through. That makes the check for an empty field below meaningful.
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QStringLiteral("k"));
        QApplication::sendEvent(field, &event);
        EXPECT_TRUE(recorder->isRecording());
        EXPECT_EQ(recorder->message(), "Use Super, Ctrl or Alt together with a key.");
    }
    EXPECT_TRUE(field->text().isEmpty()) << "typed keys were consumed";
    EXPECT_TRUE(recorder->messageLabel().isVisibleTo(&window));

    press(field, Qt::Key_K, Qt::MetaModifier | Qt::ShiftModifier);
    const Hotkey chosen{keyK, {shift | command}};
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(recorder->message(), std::nullopt);
    EXPECT_FALSE(recorder->messageLabel().isVisibleTo(&window));
    EXPECT_EQ(app.model().settings().hotkey, chosen);
    // The model shows the setting in memory and savedSettings the stored one; both must have
    // changed without an explicit save in the test.
    EXPECT_EQ(app.savedSettings().hotkey, chosen);
    EXPECT_TRUE(app.opensPanel(chosen));
    EXPECT_FALSE(app.opensPanel(Hotkey::defaultHotkey()));
    EXPECT_EQ(recorder->mainButton().text(), "Super+Shift+K");

    // Back to the default through the link, which then goes away.
    ASSERT_TRUE(recorder->resetButton().isVisibleTo(&window));
    recorder->resetButton().click();
    EXPECT_EQ(app.savedSettings().hotkey, Hotkey::defaultHotkey());
    EXPECT_TRUE(app.opensPanel(Hotkey::defaultHotkey()));
    EXPECT_FALSE(recorder->resetButton().isVisibleTo(&window));
}

TEST_F(HotkeyRecorderTest, ACombinationAnotherApplicationHoldsIsReportedAndTheOldOneStays) {
    const Hotkey taken{keyK, {control | option}};
    // Makes the registration of this one combination fail, as if another program held it, while
    // the default can still be registered.
    testing::headlessShortcut().taken.push_back(taken);
    recorder->start();
    press(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    // Unlike an unusable combination, a taken one ends the recording, and the previous shortcut is
    // registered again.
    EXPECT_TRUE(isIdle());
    EXPECT_EQ(recorder->message(), "Another app already uses Ctrl+Alt+K. Choose a different shortcut.");
    EXPECT_EQ(app.model().settings().hotkey, Hotkey::defaultHotkey());
    EXPECT_EQ(app.savedSettings().hotkey, Hotkey::defaultHotkey());
    EXPECT_TRUE(app.opensPanel(Hotkey::defaultHotkey()));

    // The next recording starts without the old message.
    recorder->start();
    EXPECT_EQ(recorder->message(), std::nullopt);
    recorder->stop();
}

TEST_F(HotkeyRecorderTest, WhereTheDesktopLetsNoAppHoldAShortcutTheRecorderSaysSoAtOnce) {
    const std::string unavailable(app.model().strings()[S::shortcutUnavailable]);
    // Must be set before the next recorder is constructed, since the message is expected right
    // after construction, without any recording.
    testing::headlessShortcut().available = false;
    // A local with the window as parent: it is destroyed at the end of the test, before the
    // window, and Qt then removes it from the window's children, so it is not deleted twice.
    HotkeyRecorder shown(app.model(), &window);
    EXPECT_EQ(shown.message(), unavailable);

    // A recorded combination is refused with the same explanation, not as taken.
    shown.start();
    press(field, Qt::Key_K, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_FALSE(shown.isRecording());
    EXPECT_EQ(shown.message(), unavailable);
    EXPECT_EQ(app.model().settings().hotkey, Hotkey::defaultHotkey());
}

TEST_F(HotkeyRecorderTest, DisappearingWhileRecordingEndsTheRecording) {
    recorder->start();
    // A recorder that went on listening while hidden would swallow the keys of the whole window
    // with nothing on the screen to show why.
    recorder->hide();
    EXPECT_TRUE(isIdle());
    EXPECT_TRUE(app.opensPanel(Hotkey::defaultHotkey()));
    // Keys reach the window again.
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(field, &letter);
    EXPECT_EQ(field->text(), "a");
}

}  // namespace
}  // namespace vellumor
