// A desktop without a tray host (the offscreen platform has none): the program says once
// how to reach it, and the panel's settings button offers the tray's items.
#include <gtest/gtest.h>

#include <QApplication>
#include <QAbstractButton>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstdlib>

#include "TestSupport.h"
#include "app/model/AppModel.h"
#include "app/model/PasteQueue.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/TrayNotice.h"
#include "core/Hotkey.h"
#include "panel/PanelHarness.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;

// Finds the notice by its object name, which must belong to a QMessageBox for the cast to hold. A
// closed notice may still exist as a widget, so only a visible one counts; null means none is
// showing.
QMessageBox* shownNotice() {
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == "Vellumor.noTray" && window->isVisible()) return static_cast<QMessageBox*>(window);
    return nullptr;
}

// Separators come out as "-", so a comparison covers their places too.
std::vector<QString> titles(const QMenu& menu) {
    std::vector<QString> shown;
    for (const QAction* action : menu.actions()) shown.push_back(action->isSeparator() ? "-" : action->text());
    return shown;
}

class WithoutTrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Every path below lies in this folder, so without it the test can't go on.
        ASSERT_TRUE(scratch.isValid());
        QDir().mkpath(scratch.filePath("runtime"));
        // The XDG rules want the runtime folder open to its owner alone.
        QFile::setPermissions(scratch.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ::setenv("XDG_RUNTIME_DIR", qPrintable(scratch.filePath("runtime")), 1);
        ::setenv("XDG_CONFIG_HOME", qPrintable(scratch.filePath("config")), 1);
        ::setenv("VELLUMOR_DATA_DIR", qPrintable(scratch.filePath("data")), 1);
        ::setenv("VELLUMOR_PASTEBOARD", "tray-notice-test", 1);
    }
    void TearDown() override {
        for (const char* name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "VELLUMOR_DATA_DIR", "VELLUMOR_PASTEBOARD"})
            ::unsetenv(name);
        // A notice left open would be found by the next test's shownNotice().
        if (QMessageBox* notice = shownNotice()) notice->close();
    }
    // The shell with windows that only count; gone again at the end of the scope.
    std::unique_ptr<AppDelegate> launch() {
        // The welcome gets an empty function because a first start on a fresh data folder calls
        // it.
        auto delegate = std::make_unique<AppDelegate>(Platform::linuxDesktop, [this](AppDelegate&) {
            ShellWindows windows;
            windows.showSettings = [this] { ++settingsShown; };
            windows.showWelcome = [] {};
            return windows;
        });
        // An ASSERT can't be used here: it returns without a value, and this function returns the
        // delegate.
        EXPECT_TRUE(delegate->launch({}));
        return delegate;
    }

    // One folder for the whole test, so a second launch() meets what the first left behind; "told
    // once" depends on that.
    QTemporaryDir scratch;
    int settingsShown = 0;
};

TEST_F(WithoutTrayTest, TheNoticeSaysOnceHowToReachTheProgram) {
    ASSERT_FALSE(TrayNotice::hostAvailable());
    {
        auto delegate = launch();
        EXPECT_EQ(shownNotice(), nullptr) << "the tray host gets its time first";
        // The notice is due only after hostGrace; the extra three seconds are slack for a slow
        // machine.
        ASSERT_TRUE(testing::waitUntil([] { return shownNotice() != nullptr; }, TrayNotice::hostGrace + 3s));
        const QString body = shownNotice()->informativeText();
        const AppModel& model = *delegate->model();
        // Built from the model's own settings, so the check still holds if the default hotkey
        // changes.
        const std::string shortcut = displayString(model.settings().hotkey, model.strings().platform);
        EXPECT_TRUE(body.contains(QString::fromStdString(shortcut))) << body.toStdString();
        EXPECT_FALSE(shownNotice()->isModal());
        shownNotice()->close();
        // The first shell is shut down and, at the end of this scope, destroyed before the second
        // one starts.
        delegate->willTerminate();
    }
    auto again = launch();
    // That nothing appears can only be shown by waiting past the moment it would have: the grace
    // plus a second.
    testing::settle(TrayNotice::hostGrace + 1s);
    EXPECT_EQ(shownNotice(), nullptr) << "told once";
    again->willTerminate();
}

TEST_F(WithoutTrayTest, TheTraysItemsAreOfferedWithoutOpeningThePanelAgain) {
    auto delegate = launch();
    QMenu menu;
    int before = 0;
    ASSERT_TRUE(delegate->offerGearItems(menu, [&] { ++before; }));
    const std::vector<QString> expected{"Pause Recording", "Collect Copies", "Clear History…", "-", "Settings…", "-",
                                        "Quit Vellumor"};
    EXPECT_EQ(titles(menu), expected);
    // Positions count separators, as in the list above: 4 is Settings, 0 is Pause and 1 is
    // Collect.
    menu.actions()[4]->trigger();
    EXPECT_EQ(before, 1);
    EXPECT_EQ(settingsShown, 1);
    menu.actions()[0]->trigger();
    EXPECT_TRUE(delegate->model()->settings().isPaused);
    // Collect Copies from the panel's menu turns collecting on.
    menu.actions()[1]->trigger();
    EXPECT_TRUE(delegate->pasteQueue()->isCollecting());
    delegate->willTerminate();
}

// The gear pops its menu when one is offered, else opens the settings; Ctrl+, always goes
// straight to the settings.
TEST(PanelGear, OffersItsMenuOrOpensTheSettingsAndCtrlCommaOpensTheSettings) {
    for (bool menuOffered : {true, false}) {
        SCOPED_TRACE(menuOffered ? "a menu" : "no menu");
        // A new harness for each round starts the panel and the settings count afresh.
        testing::PanelHarness h;
        sample::Builder(h.fixture.store).write();
        h.start();
        int offered = 0;
        // Stands in for the shell: the result tells the panel whether the menu was filled.
        // `before` is the panel's own step, to be run ahead of an item's action.
        h.panel->offerGearItems = [&](QMenu& menu, const std::function<void()>& before) {
            ++offered;
            if (!menuOffered) return false;
            QObject::connect(menu.addAction("Collect Copies"), &QAction::triggered, [before] { before(); });
            return true;
        };
        h.panel->show();
        QAbstractButton* gear = h.view().footer()->settingsButton();
        ASSERT_TRUE(gear);
        gear->click();
        EXPECT_EQ(offered, 1);
        // Without an offer there may be no menu or a hidden one; both count as not shown.
        QMenu* menu = h.view().findChild<QMenu*>();
        EXPECT_EQ(menu != nullptr && menu->isVisible(), menuOffered);
        EXPECT_EQ(h.settingsOpened, menuOffered ? 0 : 1);
        EXPECT_EQ(h.panel->isShown(), menuOffered) << "the panel stays while the menu is open";
        if (menu && menuOffered) {
            // The item does nothing but call `before`, so the panel's closing can come from
            // nowhere else.
            menu->actions()[0]->trigger();
            EXPECT_FALSE(h.panel->isShown()) << "an item's action closes the panel first";
        }

        // By now the panel is closed in both rounds, by the item or by the settings opening, so it
        // has to be shown again for the key press.
        h.panel->show();
        // The count is 0 after the menu round and 1 after the other, hence the comparison with the
        // value before.
        const int settingsBefore = h.settingsOpened;
        EXPECT_TRUE(h.press(Qt::Key_Comma, Qt::ControlModifier, ","));
        EXPECT_EQ(offered, 1) << "Ctrl+, offered the menu";
        EXPECT_EQ(h.settingsOpened, settingsBefore + 1);
        EXPECT_FALSE(h.panel->isShown());
    }
}

}  // namespace
}  // namespace vellumor
