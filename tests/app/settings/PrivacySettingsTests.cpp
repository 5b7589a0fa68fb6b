/*
 * Tests the Privacy tab, where the user keeps the list of applications whose copies are ignored.
 * Files picked in the dialog or passed to addFiles are read as desktop entries and, if they
 * describe an application, are appended to the excluded apps in the settings. The rows, the
 * message line and the enabled state of the buttons follow from that list. Identifiers are
 * compared without regard to letter case. The fixture writes the entry files into a temporary
 * folder, while SettingsFixture supplies the model, the saved settings and the set of installed
 * applications.
 */
#include "app/settings/PrivacySettings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <fstream>

#include "SettingsFixture.h"
#include "app/platform/DesktopEntryCache.h"
#include "core/Privacy.h"
#include "shared/FifoWatch.h"

namespace vellumor {
namespace {

using testing::press;

// Reduces a list to its identifiers, so that order and content can be compared in one step without
// the names.
std::vector<std::string> ids(const std::vector<ExcludedApp>& apps) {
    std::vector<std::string> result;
    for (const ExcludedApp& app : apps) result.push_back(app.bundleID);
    return result;
}

class PrivacySettingsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(entries.isValid()); }

    // A desktop entry file in the scratch folder.
    QString entry(const std::string& fileName, const std::string& contents) {
        const std::string path = entries.filePath(QString::fromStdString(fileName)).toStdString();
        // The stream is closed at the end of the statement, so the file is complete when its path
        // is returned. Folders are not created: the parent folder has to exist already.
        std::ofstream(path) << contents;
        return QString::fromStdString(path);
    }
    // The identifier of an application is the file name without ".desktop", so id decides both the
    // file and what ends up in the list.
    QString application(const std::string& id, const std::string& name) {
        return entry(id + ".desktop", "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + id + "\n");
    }
    bool rowInstalled(int row, PrivacySettings& tab) {
        QWidget* shown = tab.list().itemWidget(tab.list().item(row));
        // The icon label carries a dynamic property "installed", which tells the two looks apart
        // without comparing pixels. The label must exist in the row, as the pointer is used
        // unchecked.
        return shown->findChild<QLabel*>(QStringLiteral("icon"))->property("installed").toBool();
    }

    QTemporaryDir entries;
};

TEST_F(PrivacySettingsTest, AddsChosenEntriesAndTellsTheLastProblem) {
    AppSettings settings;
    settings.excludedApps = {{"org.keepassxc.KeePassXC", "KeePassXC"}};
    testing::SettingsFixture app(settings);
    PrivacySettings tab(app.model());

    // The first file differs from the saved entry in letter case alone: both read
    // org.keepassxc.keepassxc in lower case. It is therefore a duplicate, while the second file is
    // new.
    QStringList chosen{application("org.KeePassXC.keepassxc", "KeePassXC"), application("org.gnome.Notes", "Notes")};
    // Replaces the file dialog. The list is captured by reference, so assigning to it later
    // changes what the next click on Add returns.
    tab.chooseFiles = [&] { return chosen; };
    tab.addButton().click();
    EXPECT_EQ(ids(app.savedSettings().excludedApps),
              (std::vector<std::string>{"org.keepassxc.KeePassXC", "org.gnome.Notes"}));
    EXPECT_EQ(app.model().settings().excludedApps.back().name, "Notes");
    // The duplicate came first and the file after it was added, yet its message stays: a later
    // success in the same choice does not wipe an earlier problem.
    EXPECT_EQ(tab.message(), "KeePassXC is already on the list.");
    EXPECT_EQ(tab.messageLabel().text(), "KeePassXC is already on the list.");
    EXPECT_EQ(tab.list().count(), 2);

    // A cancelled dialog leaves the message; the next choice replaces it.
    chosen = {};
    tab.addButton().click();
    EXPECT_EQ(tab.message(), "KeePassXC is already on the list.");

    // Files that are not an application's entry.
    chosen = {entry("notes.txt", "[Desktop Entry]\nType=Application\nName=Text\n"),
              entry("site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=https://example.org\n"),
              entry("gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n"),
              entries.filePath("missing.desktop")};
    // Passed one at a time, so that each file has to produce the message by itself: a wrong
    // extension, a link instead of an application, an entry marked as hidden, and a path that does
    // not exist.
    for (const QString& file : chosen) {
        tab.addFiles({file});
        EXPECT_EQ(tab.message(), "Choose an app.") << file.toStdString();
    }
    chosen = {application("org.gnome.Calculator", "Calculator")};
    tab.addButton().click();
    // A choice without problems clears the message and hides its label.
    EXPECT_EQ(tab.message(), std::nullopt);
    EXPECT_FALSE(tab.messageLabel().isVisibleTo(&tab));
    EXPECT_EQ(tab.list().count(), 3);
}

TEST_F(PrivacySettingsTest, RemovesTheSelectedRowWithTheButtonOrTheDeleteKey) {
    AppSettings settings;
    settings.excludedApps = {{"org.keepassxc.KeePassXC", "KeePassXC"}, {"Bitwarden", "Bitwarden"}, {"one", "One"}};
    testing::SettingsFixture app(settings);
    PrivacySettings tab(app.model());
    EXPECT_FALSE(tab.removeButton().isEnabled());
    press(&tab.list(), Qt::Key_Delete);  // nothing selected: nothing happens
    EXPECT_EQ(app.model().settings().excludedApps.size(), 3u);

    tab.list().item(1)->setSelected(true);
    // The selection is held as a lower-case identifier, not as a row number or the spelling in the
    // settings: "Bitwarden" is reported as "bitwarden". Removal must therefore ignore case too.
    EXPECT_EQ(tab.selection(), "bitwarden");
    EXPECT_TRUE(tab.removeButton().isEnabled());
    tab.removeButton().click();
    EXPECT_EQ(ids(app.savedSettings().excludedApps), (std::vector<std::string>{"org.keepassxc.KeePassXC", "one"}));
    // Nothing is selected after a removal, so a second press of the button cannot take the next
    // row as well.
    EXPECT_EQ(tab.selection(), std::nullopt);
    EXPECT_FALSE(tab.removeButton().isEnabled());

    tab.list().item(0)->setSelected(true);
    press(&tab.list(), Qt::Key_Delete);
    EXPECT_EQ(ids(app.model().settings().excludedApps), (std::vector<std::string>{"one"}));

    // The third way to remove, the method called directly, also empties the list and brings up the
    // label for an empty one.
    tab.list().item(0)->setSelected(true);
    tab.removeSelected();
    EXPECT_EQ(tab.list().count(), 0);
    EXPECT_TRUE(tab.emptyLabel().isVisibleTo(&tab));
    EXPECT_EQ(tab.emptyLabel().text(), "No apps are ignored.");
    // The list keeps its height with no rows, so the page does not jump when the last entry goes.
    EXPECT_EQ(tab.list().height(), PrivacySettings::listHeight);
}

TEST_F(PrivacySettingsTest, RestoringTheDefaultsIsOfferedOnlyWhenOneIsMissing) {
    const auto& defaults = PasswordManagers::defaults(Platform::linuxDesktop);
    // Every default in another letter case counts as present.
    AppSettings settings;
    // Leaves the loop below as the sole source of entries, whatever the settings start with.
    settings.excludedApps.clear();
    for (ExcludedApp app : defaults) {
        // toupper is undefined for negative values other than EOF, and char may be signed, hence
        // the cast to unsigned char.
        for (char& c : app.bundleID) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        settings.excludedApps.push_back(app);
    }
    testing::SettingsFixture app(settings);
    PrivacySettings tab(app.model());
    EXPECT_FALSE(tab.restoreButton().isEnabled());

    tab.list().item(2)->setSelected(true);
    tab.removeSelected();
    EXPECT_TRUE(tab.restoreButton().isEnabled());
    tab.restoreButton().click();
    EXPECT_FALSE(tab.restoreButton().isEnabled());
    EXPECT_EQ(app.savedSettings().excludedApps.size(), defaults.size());
    // The restored entry is appended at the end, in the spelling of the defaults, instead of
    // returning to its old place at index 2. The size check above shows that the other entries
    // were not added a second time in their normal spelling.
    EXPECT_EQ(app.model().settings().excludedApps.back().bundleID, defaults[2].bundleID);
}

TEST_F(PrivacySettingsTest, AListSavedBeforeLinuxHadItsOwnIsShownAsSavedAndOffersTheRestore) {
    AppSettings old;
    old.excludedApps = PasswordManagers::defaults(Platform::macOS);
    testing::SettingsFixture app(old);
    PrivacySettings tab(app.model());
    // The saved macOS list is neither replaced nor extended on loading; the Linux defaults come in
    // when the user asks for them.
    EXPECT_EQ(tab.list().count(), static_cast<int>(old.excludedApps.size()));
    EXPECT_TRUE(tab.restoreButton().isEnabled());
}

TEST_F(PrivacySettingsTest, ApplicationsThatAreNotInstalledShowTheDashedOutline) {
    AppSettings settings;
    settings.excludedApps = {{"org.keepassxc.KeePassXC", "KeePassXC"}, {"com.example.Gone", "Gone"}};
    testing::SettingsFixture app(settings);
    // Has to happen before the tab is built, because the rows are checked right after
    // construction.
    app.applications.install({"org.keepassxc.KeePassXC", "KeePassXC", "keepassxc"});
    PrivacySettings tab(app.model());
    EXPECT_TRUE(rowInstalled(0, tab));
    EXPECT_FALSE(rowInstalled(1, tab));
}

// An installed application whose entry names it with markup and direction controls and
// gives a FIFO as its icon: the list shows the name as written and reads no icon.
TEST_F(PrivacySettingsTest, HostileEntriesAreShownAsWrittenAndTheirIconsAreNotOpened) {
    // Reports whether the FIFO at its path has been opened. Opening a FIFO for reading normally
    // blocks until a writer appears, so a list that loaded this icon could hang.
    testing::FifoWatch fifo;
    ASSERT_TRUE(fifo.made());
    // U+202E is the right-to-left override, which makes the text after it display reversed. The
    // img tag names the same FIFO, so rendering the name as rich text would be a second way to
    // open it.
    const std::string name = "<b>x</b><img src=\"" + fifo.path() + "\">\u202Eevil";
    // The cache looks for entries in the "applications" folder below each data folder, so the file
    // has to lie there, and entry() needs the folder to exist.
    ASSERT_TRUE(QDir().mkpath(entries.filePath("system/applications")));
    const QString file = entry("system/applications/org.example.Evil.desktop",
                               "[Desktop Entry]\nType=Application\nName=" + name + "\nIcon=" + fifo.path() +
                                   "\nExec=evil\n");
    // Points the lookup at the scratch folders, so the applications of the machine running the
    // test play no part. Both variables are removed again once the lookup is done, because they
    // belong to the whole process.
    qputenv("XDG_DATA_HOME", entries.filePath("home").toUtf8());
    qputenv("XDG_DATA_DIRS", entries.filePath("system").toUtf8());
    platform::DesktopEntryCache desktop;
    const std::optional<platform::InstalledApplication> installed = desktop.installed("org.example.Evil");
    qunsetenv("XDG_DATA_HOME");
    qunsetenv("XDG_DATA_DIRS");
    ASSERT_TRUE(installed);
    // The cache passes the icon path on unchanged, which shows that the tab really is given the
    // FIFO as an icon.
    EXPECT_EQ(installed->iconName, fifo.path());

    testing::SettingsFixture app;
    app.applications.install(*installed);
    PrivacySettings tab(app.model());
    tab.addFiles({file});
    ASSERT_EQ(tab.message(), std::nullopt);
    // Showing and grabbing force the rows to be laid out and painted, so an icon loaded as late as
    // painting would be noticed too.
    tab.show();
    (void)tab.grab();
    EXPECT_FALSE(fifo.opened());

    // The added application is the last row, because new entries go to the end.
    QWidget* row = tab.list().itemWidget(tab.list().item(tab.list().count() - 1));
    QStringList shown;
    for (const QLabel* label : row->findChildren<QLabel*>()) {
        if (label->text().isEmpty()) continue;  // the icon
        // With automatic detection, Qt's default, QLabel would treat a name with such tags as rich
        // text. Plain text has to be set on each label of the row.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        shown << label->text();
    }
    EXPECT_TRUE(shown.contains(QString::fromStdString(name)));
}

}  // namespace
}  // namespace vellumor
