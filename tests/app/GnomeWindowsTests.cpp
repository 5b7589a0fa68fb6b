// What GNOME Shell tells about a window, as the application the program records and
// excludes by; and the shortcut as GNOME Shell takes it.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>

#include "app/platform/gnome/GnomeWindows.h"

namespace vellumor::platform {
namespace {

// Gives each test two known desktop entries in a folder of its own, so that names and ids come
// from these and not from what is installed on the machine.
class GnomeWindowsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.isValid());
        const std::string applications = folder_.filePath("applications").toStdString();
        std::filesystem::create_directories(applications);
        std::ofstream(applications + "/org.example.Notes.desktop")
            << "[Desktop Entry]\nType=Application\nName=Example Notes\nExec=notes\n";
        // The file name gives the id "keepassxc", and StartupWMClass is what an Xwayland window's
        // class or instance can be matched against.
        std::ofstream(applications + "/keepassxc.desktop")
            << "[Desktop Entry]\nType=Application\nName=KeePassXC\nExec=keepassxc\nStartupWMClass=keepassxc\n";
        ::setenv("XDG_DATA_HOME", folder_.path().toLocal8Bit().constData(), 1);
        ::setenv("XDG_DATA_DIRS", folder_.filePath("none").toLocal8Bit().constData(), 1);
    }

    QTemporaryDir folder_;
    // Constructed before SetUp sets the variables, so the tests rely on the cache looking up the
    // data folders later than its construction.
    DesktopEntryCache entries_;
};

TEST_F(GnomeWindowsTest, AWindowIsNamedByTheShellsEntryThenByItsOwnNames) {
    struct Case {
        const char* name;
        QVariantMap facts;
        std::optional<std::string> bundleID, appName;
        std::vector<std::string> aliases;
    };
    // The expected id is the entry's file name without ".desktop". With no entry found, the id
    // also serves as the name, as for "some-tool". The Xwayland class "KeePassXC" differs from the
    // entry's "keepassxc" in case, while its instance equals it.
    const std::vector<Case> cases{
        {"the shell's match to an entry",
         {{"app-id", "org.example.Notes.desktop"}, {"wm-class", "org.example.Notes"}, {"pid", 42}},
         "org.example.Notes", "Example Notes", {}},
        {"an Xwayland window by its class",
         {{"wm-class", "KeePassXC"}, {"wm-instance", "keepassxc"}}, "keepassxc", "KeePassXC", {}},
        {"a sandboxed application by its id, with its class kept as an alias",
         {{"sandbox-app-id", "org.keepassxc.KeePassXC"}, {"wm-class", "keepassxc-flatpak"}},
         "org.keepassxc.KeePassXC", "org.keepassxc.KeePassXC", {"keepassxc-flatpak"}},
        {"a window that matches no entry keeps its class as the id",
         {{"wm-class", "some-tool"}}, "some-tool", "some-tool", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto application = GnomeWindows::application(c.facts, entries_);
        ASSERT_TRUE(application);
        EXPECT_EQ(application->bundleID, c.bundleID);
        EXPECT_EQ(application->name, c.appName);
        // Only the presence of the listed aliases is checked: others may be there too, and an
        // empty list checks nothing.
        for (const auto& alias : c.aliases)
            EXPECT_NE(std::find(application->aliases.begin(), application->aliases.end(), alias),
                      application->aliases.end()) << alias;
    }
}

TEST_F(GnomeWindowsTest, TheWindowsTokenAndProcessAreKeptAndNonsenseIsDropped) {
    const auto application = GnomeWindows::application(
        {{"wm-class", "org.example.Notes"}, {"pid", qlonglong(4242)}, {"window", qulonglong(77)}}, entries_);
    ASSERT_TRUE(application);
    EXPECT_EQ(application->windowToken, 77u);
    EXPECT_EQ(application->processID, 4242);

    EXPECT_FALSE(GnomeWindows::application({}, entries_)) << "no window in front";
    // Unlike empty facts, unusable ones still give an application: the overlong class leaves the
    // id unset and the negative pid becomes 0.
    const auto odd = GnomeWindows::application(
        {{"wm-class", QString(5000, QLatin1Char('x'))}, {"pid", qlonglong(-3)}, {"window", qulonglong(5)}}, entries_);
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->bundleID, std::nullopt) << "a name of 5000 characters is no name";
    EXPECT_EQ(odd->processID, 0);
}

TEST(GnomeWindows, TheShortcutIsItsModifiersAndItsKeysPosition) {
    using M = Hotkey::Modifiers;
    // The key is written as an X keycode, which is the Linux key code plus 8: V is 47, so 55 or
    // 0x37.
    EXPECT_EQ(GnomeWindows::accelerator(Hotkey::defaultHotkey()), "<Shift><Super>0x37");  // V
    // Key 0 is a real key here, not a missing one.
    EXPECT_EQ(GnomeWindows::accelerator({0, {M::control | M::option}}), "<Control><Alt>0x26");  // A
    EXPECT_EQ(GnomeWindows::accelerator({49, {M::command}}), "<Super>0x41");  // Space
    // A key with no known position gives no accelerator, even with a valid modifier.
    EXPECT_EQ(GnomeWindows::accelerator({0xFFFF, {M::command}}), std::nullopt);
}

}  // namespace
}  // namespace vellumor::platform
