/*
 * Drives the settings and welcome widgets by clicks, tab changes and key presses, then checks what
 * the widget shows, what the model holds and what the store gives back. Every test gets its own
 * SettingsFixture, but the shortcut, the window presenter and the tab requests are shared by the
 * whole process, so state left there has to be put back between tests. Some tests build a view
 * directly; those concerned with window size, reuse or closing go through SettingsWindows, which
 * shows a real window on the offscreen platform.
 */
#include "app/settings/SettingsView.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>

#include "SettingsFixture.h"
#include "TestSupport.h"
#include "app/settings/GeneralSettings.h"
#include "app/settings/HistorySettings.h"
#include "app/settings/HotkeyRecorder.h"
#include "app/settings/SettingsWindows.h"
#include "app/settings/WelcomeView.h"
#include "app/shell/WindowPresenter.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;

class SettingsViewTest : public ::testing::Test {
protected:
    // GoogleTest calls this before the members are destroyed, so the presenter is reset while the
    // model and applications handed to its windows still exist.
    void TearDown() override { WindowPresenter::shared().reset(); }
    testing::SettingsFixture app;
};

TEST_F(SettingsViewTest, TabsInOrderAndTheRequestToSwitchOnlyTakesATab) {
    SettingsView view(app.model(), app.applications, SettingsTab::privacy);
    ASSERT_EQ(view.tabBar().count(), 4);
    const QStringList titles{"General", "History", "Privacy", "About"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(view.tabBar().tabText(i), titles[i]);
    EXPECT_EQ(view.tab(), SettingsTab::privacy);
    EXPECT_EQ(view.tabBar().currentIndex(), 2);

    // The view is not called here: it has to pick the request up from the shared object.
    SettingsTabRequests::shared().post(SettingsTab::about);
    EXPECT_EQ(view.tab(), SettingsTab::about);
    // With four tabs, 9 matches none of them, so the view must ignore the request and stay on
    // About.
    SettingsTabRequests::shared().post(static_cast<SettingsTab>(9));
    EXPECT_EQ(view.tab(), SettingsTab::about);
    view.tabBar().setCurrentIndex(1);
    EXPECT_EQ(view.tab(), SettingsTab::history);
}

TEST_F(SettingsViewTest, TheWindowIs540WideAndAsHighAsItsTab) {
    SettingsView& view = SettingsWindows::showSettings(app.model(), app.applications, SettingsTab::general);
    std::map<SettingsTab, int> heights;
    for (const SettingsTabInfo& info : settingsTabs) {
        view.setTab(info.tab);
        // The new height is read only after pending layout events have run.
        QCoreApplication::processEvents();
        EXPECT_EQ(view.width(), 540);
        heights[info.tab] = view.height();
    }
    // A window that kept one height for all its tabs would fail both of these checks.
    EXPECT_GT(heights[SettingsTab::privacy], heights[SettingsTab::about] + 100);
    EXPECT_NE(heights[SettingsTab::general], heights[SettingsTab::history]);

    // A message under a control makes the tab, and the window, taller.
    view.setTab(SettingsTab::general);
    QCoreApplication::processEvents();
    const int before = view.height();
    // Listing the combination as taken first makes the recorder's attempt to use it fail, which
    // brings up the message. The list lives in the shared shortcut; the next fixture's constructor
    // clears it.
    testing::headlessShortcut().taken.push_back({40, {Hotkey::Modifiers::control}});
    view.general().recorder().apply({40, {Hotkey::Modifiers::control}});
    // The window may grow in a later pass of the event loop, so the height is polled for up to two
    // seconds instead of being read once.
    EXPECT_TRUE(testing::waitUntil([&] { return view.height() > before; }, 2s));
}

TEST_F(SettingsViewTest, SwitchingTabsWhileRecordingEndsTheRecording) {
    SettingsView& view = SettingsWindows::showSettings(app.model(), app.applications, SettingsTab::general);
    view.general().recorder().start();
    // While recording, the shortcut is unregistered, so this confirms there is something for the
    // tab switch to restore.
    ASSERT_FALSE(HotkeyCenter::shared().isRegistered());
    view.setTab(SettingsTab::history);
    EXPECT_FALSE(view.general().recorder().isRecording());
    EXPECT_FALSE(EditShortcuts::isSuspended());
    // Presses the combination and compares the press count before and after, which proves that the
    // old shortcut works again and not merely that the recording flag dropped.
    EXPECT_TRUE(app.opensPanel(Hotkey::defaultHotkey()));
}

TEST_F(SettingsViewTest, ShowingTheSettingsAgainReusesTheWindowOnTheAskedTabAndCtrlWHidesIt) {
    EditShortcuts::install();
    SettingsView& first = SettingsWindows::showSettings(app.model(), app.applications, SettingsTab::general);
    first.setTab(SettingsTab::privacy);
    // The window was left on Privacy, so asking for General shows that a reused window still obeys
    // the tab argument.
    SettingsView& second = SettingsWindows::showSettings(app.model(), app.applications, SettingsTab::general);
    EXPECT_EQ(&first, &second);
    EXPECT_EQ(second.tab(), SettingsTab::general);
    EXPECT_EQ(second.windowTitle(), "Vellumor Settings");
    EXPECT_TRUE(second.isVisible());

    const QKeyEvent close(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    // The event is aimed at a checkbox inside the window, so the handler has to find the window to
    // hide from one of its children.
    EXPECT_TRUE(EditShortcuts::handle(&second.general().launchAtLogin(), close));
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(WindowPresenter::shared().window(SettingsWindows::settingsID), &second) << "hidden, not destroyed";
}

TEST_F(SettingsViewTest, GeneralTabFollowsTheModel) {
    SettingsView view(app.model(), app.applications, SettingsTab::general);
    GeneralSettings& general = view.general();
    EXPECT_TRUE(general.pointer().isChecked());
    general.center().click();
    // Read back from the store, so the click must have been saved and not just kept in the model.
    EXPECT_EQ(app.savedSettings().panelPosition, PanelPosition::center);

    // Without a login-item service the change is refused, in red, and the box stays off.
    general.launchAtLogin().click();
    EXPECT_FALSE(general.launchAtLogin().isChecked());
    // The view is never shown in this test, so isVisible would be false for everything in it.
    // isVisibleTo asks whether the widget would appear if the view did.
    EXPECT_TRUE(general.launchError().isVisibleTo(&view));
    EXPECT_TRUE(general.launchError().text().startsWith("Could not change the login item: "));

    // Pasting works or it does not: either way the row says so in words and offers no
    // button, for there is no permission to ask for.
    const auto pastingButtons = [&] {
        // Collects from both rows, the hidden one included; a button counts only if it would
        // appear.
        QList<QPushButton*> shown;
        for (QWidget* row : {&general.accessibilityOn(), &general.accessibilityOff()})
            for (QPushButton* button : row->findChildren<QPushButton*>())
                if (button->isVisibleTo(&view)) shown.push_back(button);
        return shown;
    };
    EXPECT_TRUE(general.accessibilityOn().isVisibleTo(&view));
    EXPECT_TRUE(pastingButtons().isEmpty());
    app.fixture.trusted = false;
    // Changing the fixture's flag does not reach the widgets by itself; the model has to look
    // again.
    app.model().refreshAccessibility();
    EXPECT_FALSE(general.accessibilityOn().isVisibleTo(&view));
    EXPECT_TRUE(general.accessibilityOff().isVisibleTo(&view));
    EXPECT_TRUE(pastingButtons().isEmpty());
    const QString copyOnly = general.accessibilityOff().findChild<QLabel*>()->text();
    EXPECT_TRUE(copyOnly.contains("Ctrl+V")) << copyOnly.toStdString();
}

TEST_F(SettingsViewTest, ChoosingAShorterRetentionPrunesAtOnce) {
    {
        sample::Builder history(app.fixture.store);
        history.text("today", app.fixture.time - 1h);
        history.text("last week", app.fixture.time - 24h * 8);
        // text() hands back the new item by reference, so it can be pinned before write() stores
        // it.
        history.text("pinned long ago", app.fixture.time - 24h * 20).isPinned = true;
        history.write();
    }
    // The fixture's constructor loaded the model before these items existed, so it is loaded
    // again, and the tab is built only afterwards.
    app.fixture.load();
    HistorySettings tab(app.model(), app.applications);
    EXPECT_EQ(tab.retention().currentText(), "1 month");
    tab.retention().setCurrentIndex(0);
    // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the test
    // emits it itself.
    Q_EMIT tab.retention().activated(0);
    EXPECT_EQ(app.savedSettings().retention, Retention::day);
    // With one day kept, the item from an hour ago stays, the one from 8 days ago goes, and the
    // one from 20 days ago stays because it is pinned: 2 of 3.
    ASSERT_EQ(app.model().items().size(), 2u);
    EXPECT_EQ(tab.itemCount().text(), "2 items, stored only on this computer.");

    tab.showFolder().click();
    EXPECT_EQ(app.applications.revealed,
              (std::vector<std::vector<std::string>>{{app.fixture.store.directory.string()}}));
}

TEST_F(SettingsViewTest, FindingTextInPicturesIsOnByDefaultAndTheBoxFollowsTheSetting) {
    HistorySettings tab(app.model(), app.applications);
    QCheckBox& box = tab.findsTextInPictures();
    EXPECT_EQ(box.text(), "Find text in pictures");
    EXPECT_TRUE(box.isChecked());
    box.click();
    EXPECT_FALSE(app.model().settings().findsTextInPictures);
    EXPECT_FALSE(app.savedSettings().findsTextInPictures);
    box.click();
    EXPECT_TRUE(app.savedSettings().findsTextInPictures);
    // Changed from elsewhere, the box follows.
    app.model().setFindsTextInPictures(false);
    // The second click left the setting on, so the box ends up unchecked only if it listens to the
    // model.
    EXPECT_FALSE(box.isChecked());
}

TEST_F(SettingsViewTest, RecordingMouseSelectionsIsOffByDefaultAndTheBoxFollowsTheSetting) {
    GeneralSettings tab(app.model());
    QCheckBox& box = tab.recordsMouseSelections();
    EXPECT_EQ(box.text(), "Record mouse selections");
    EXPECT_FALSE(box.isChecked());
    box.click();
    EXPECT_TRUE(app.model().settings().recordsMouseSelections);
    EXPECT_TRUE(app.savedSettings().recordsMouseSelections);
    box.click();
    EXPECT_FALSE(app.savedSettings().recordsMouseSelections);
    app.model().setRecordsMouseSelections(true);
    EXPECT_TRUE(box.isChecked());
}

TEST_F(SettingsViewTest, TheMergeSeparatorBoxChoosesTheSeparatorAndFollowsTheSetting) {
    GeneralSettings tab(app.model());
    QComboBox& box = tab.mergeSeparator();
    EXPECT_EQ(box.currentText(), "Line breaks");
    struct Case {
        QString title;
        MergeSeparator separator;
    };
    // Line breaks comes last because the box starts on it; after the other two, choosing it is a
    // real change.
    for (const Case& c : {Case{"Spaces", MergeSeparator::space}, Case{"Nothing in between", MergeSeparator::nothing},
                          Case{"Line breaks", MergeSeparator::lineBreak}}) {
        SCOPED_TRACE(c.title.toStdString());
        const int index = box.findText(c.title);
        // findText gives -1 for a missing title, and the test stops here before using that as an
        // index.
        ASSERT_GE(index, 0);
        box.setCurrentIndex(index);
        Q_EMIT box.activated(index);
        EXPECT_EQ(app.savedSettings().mergeSeparator, c.separator);
    }
    // Changed from elsewhere, the box follows.
    app.model().setMergeSeparator(MergeSeparator::nothing);
    EXPECT_EQ(box.currentText(), "Nothing in between");
}

TEST_F(SettingsViewTest, WelcomeNamesTheShortcutAndReturnCloses) {
    testing::SettingsFixture& custom = app;
    // Key 40 with option and command must read as Super+Alt+K below.
    custom.model().setHotkey({40, {Hotkey::Modifiers::option | Hotkey::Modifiers::command}});
    WelcomeView& welcome = SettingsWindows::showWelcome(custom.model());
    EXPECT_TRUE(welcome.body().text().contains("Press Super+Alt+K in any app")) << welcome.body().text().toStdString();
    EXPECT_EQ(welcome.windowTitle(), "Welcome to Vellumor");
    EXPECT_EQ(welcome.width(), 460);
    // The only button is the one that starts; whether pasting works is said in words.
    EXPECT_EQ(welcome.findChildren<QPushButton*>(), QList<QPushButton*>{&welcome.start()});
    EXPECT_TRUE(welcome.granted().isVisibleTo(&welcome));
    EXPECT_FALSE(welcome.copyOnly().isVisibleTo(&welcome));
    custom.fixture.trusted = false;
    custom.model().refreshAccessibility();
    EXPECT_FALSE(welcome.granted().isVisibleTo(&welcome));
    EXPECT_TRUE(welcome.copyOnly().isVisibleTo(&welcome));

    // Checked first, so that the window being hidden afterwards can be put down to the key.
    ASSERT_TRUE(welcome.isVisible());
    // The key goes to the window itself, not to its button, so the window must act on Return.
    testing::press(&welcome, Qt::Key_Return);
    EXPECT_FALSE(welcome.isVisible());
}

}  // namespace
}  // namespace vellumor
