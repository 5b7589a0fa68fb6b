/*
 * Checks how installed desktop entries are found by id, how a window is matched to one of them,
 * and which folders are searched. The fixture writes a user's and a system's application folder
 * into a temporary directory and then loads them together, and the lookup and identification
 * tables query that loaded set. The terminal test instead writes and parses one file at a time,
 * and the folder test needs nothing but environment variables.
 */
#include "app/platform/DesktopEntries.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;

// Two application folders, the user's first: the same id in both shows the user's entry.
class DesktopEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp also skips the test body, so no test runs against a missing
        // folder.
        ASSERT_TRUE(scratch_.isValid());
        user_ = fs::path(scratch_.path().toStdString()) / "user";
        system_ = fs::path(scratch_.path().toStdString()) / "system";
        add(user_, "org.example.Editor.desktop", "Name=Editor\nStartupWMClass=EdWin\nIcon=editor\n");
        add(user_, "kde4/okular.desktop", "Name=Okular\n");
        // Hides the system's entry of the same id. Dropping this file as if it weren't there would
        // let the system's "Gone" reappear.
        add(user_, "gone.desktop", "Name=Gone\nHidden=true\n");
        add(system_, "org.example.Editor.desktop", "Name=Other Editor\n");
        add(system_, "gone.desktop", "Name=Gone\n");
        add(system_, "org.gnome.Nautilus.desktop", "Name=Files\nName[nl]=Bestanden\nIcon=org.gnome.Nautilus\n");
        // Has no StartupWMClass, so its id is what can match a window of class "Firefox-esr".
        add(system_, "firefox-esr.desktop", "Name=Firefox ESR\nExec=/usr/lib/firefox-esr/firefox-esr %u\n");
        add(system_, "helper.desktop", "Name=Helper\nNoDisplay=true\n");
        // The program is this test's own executable, written behind env, a variable assignment and
        // quotes. All three have to be seen through before the entry can match a running process.
        add(system_, "tool.desktop",
            "Name=Tool\nExec=env GDK_BACKEND=x11 \"" + fs::canonical("/proc/self/exe").string() + "\" %F\n");
        add(system_, "link.desktop", "Type=Link\nName=Not an application\nURL=https://x.org/\n");
        // The second group repeats keys of the first. Reading on past the group header would
        // rename the entry "Wrong" and give it a window class.
        add(system_, "group.desktop", "Name=Grouped\n[Desktop Action New]\nName=Wrong\nStartupWMClass=Grouped-action\n");
        // Runs after all files are written. The order of the folders is their precedence, and one
        // that doesn't exist must not make loading fail.
        entries_ = DesktopEntries::load({user_, system_, "/nonexistent"});
    }

    // Writes one entry file, creating subfolders named in `name`. Application is the default type,
    // left out when the body brings its own Type line. Adding the same name again replaces the
    // file, and the temporary stream is closed before the method returns, so the text can be read
    // at once.
    static void add(const fs::path& folder, const std::string& name, const std::string& body) {
        fs::create_directories((folder / name).parent_path());
        std::string text = "# comment\n[Desktop Entry]\n";
        if (body.find("Type=") == std::string::npos) text += "Type=Application\n";
        std::ofstream(folder / name) << text << body;
    }

    QTemporaryDir scratch_;
    fs::path user_, system_;
    DesktopEntries entries_;
};

TEST_F(DesktopEntriesTest, FindsInstalledApplicationsByIdIgnoringCase) {
    struct Case {
        const char* id;
        // Empty means that no entry may be found.
        std::optional<std::string> name;
    };
    const std::vector<Case> cases{
        {"org.example.editor", "Editor"},       // the user's entry hides the system's
        {"kde4-okular", "Okular"},              // subfolders joined with "-"
        {"ORG.GNOME.NAUTILUS", "Files"},        // the plain Name, not a translation
        {"helper", "Helper"},                   // NoDisplay entries are installed too
        {"gone", std::nullopt},                 // hidden by the user: deleted
        {"link", std::nullopt},                 // not an application
        {"absent", std::nullopt},
    };
    for (const auto& c : cases) {
        const DesktopEntry* entry = entries_.find(c.id);
        EXPECT_EQ(entry ? std::optional(entry->name) : std::nullopt, c.name) << c.id;
    }
    // The system's file of this id has no Icon line, so the icon confirms that the user's file was
    // the one used.
    EXPECT_EQ(entries_.find("org.example.Editor")->icon, "editor");
}

// The rules are tried from the most explicit to the weakest: GTK application id, KDE desktop file,
// StartupWMClass, entry id against class or instance, and finally the running program. The class
// serves as the name when no entry is found.
TEST_F(DesktopEntriesTest, IdentifiesAWindowByTheFirstRuleThatAnswers) {
    struct Case {
        const char* what;
        // The rows fill this by position: GTK id, KDE desktop file, window instance, window class
        // and the program of the window's process.
        WindowFacts window;
        Identification expected;
    };
    // In the first row the class EdWin alone would lead to Editor, but the GTK id wins and gives
    // Files. The program row passes the link /proc/self/exe while the entry holds the resolved
    // path, so comparing the two as plain text would not match.
    const std::vector<Case> cases{
        {"a GTK application id, even over a matching class",
         {"org.gnome.Nautilus", {}, "edwin", "EdWin", {}}, {"org.gnome.Nautilus", "Files"}},
        {"a GTK id without an entry keeps the id, and the class as name",
         {"org.example.Missing", {}, "missing", "Missing", {}}, {"org.example.Missing", "Missing"}},
        {"KDE's desktop file, as a path", {{}, "/usr/share/applications/org.gnome.Nautilus.desktop", "x", "X", {}},
         {"org.gnome.Nautilus", "Files"}},
        {"KDE's desktop file, as an id", {{}, "kde4-okular", "x", "X", {}}, {"kde4-okular", "Okular"}},
        {"StartupWMClass equal to the class", {{}, {}, "editor-bin", "EdWin", {}}, {"org.example.Editor", "Editor"}},
        {"StartupWMClass equal to the instance", {{}, {}, "EdWin", "Something", {}},
         {"org.example.Editor", "Editor"}},
        {"StartupWMClass of another group does not count", {{}, {}, "Grouped-action", "Grouped-action", {}},
         {std::nullopt, "Grouped-action"}},
        {"an id equal to the class ignoring case", {{}, {}, "Navigator", "Firefox-esr", {}},
         {"firefox-esr", "Firefox ESR"}},
        {"an id whose last dotted part is the instance", {{}, {}, "nautilus", "Nautilus-window", {}},
         {"org.gnome.Nautilus", "Files"}},
        {"the entry whose program the window's process runs", {{}, {}, "t", "T", "/proc/self/exe"},
         {"tool", "Tool"}},
        {"nothing matches: no id, the class as name", {{}, {}, "unknown", "Unknown", "/bin/sh"},
         {std::nullopt, "Unknown"}},
        {"nothing at all", {}, {std::nullopt, std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(entries_.identify(c.window), c.expected) << c.what;
}

TEST_F(DesktopEntriesTest, TerminalsAreTheEntriesInTheTerminalEmulatorCategory) {
    // The category has to equal a whole item between semicolons: spaces around it and a missing
    // last semicolon are accepted, but "TerminalEmulators" is not, nor is the right word under
    // another key.
    const std::pair<const char*, bool> cases[] = {
        {"Categories=System;TerminalEmulator;\n", true},
        {"Categories=TerminalEmulator\n", true},
        {"Categories=Utility; TerminalEmulator ;\n", true},
        {"Categories=System;TerminalEmulators;\n", false},
        {"Categories=Utility;TextEditor;\n", false},
        {"Keywords=TerminalEmulator;\n", false},
    };
    for (const auto& [line, terminal] : cases) {
        // Each round overwrites the same file, and readFile parses it directly, apart from the set
        // loaded in SetUp.
        add(user_, "term.desktop", std::string("Name=Term\n") + line);
        const auto entry = DesktopEntries::readFile(user_ / "term.desktop");
        ASSERT_TRUE(entry) << line;
        EXPECT_EQ(entry->terminalEmulator, terminal) << line;
    }
}

TEST(DesktopEntries, StandardFoldersPutTheUsersFirst) {
    setenv("XDG_DATA_HOME", "/home/u/data", 1);
    // The empty item between the two colons must be skipped and not turned into a folder
    // "/applications".
    setenv("XDG_DATA_DIRS", "/opt/share::/usr/share", 1);
    EXPECT_EQ(DesktopEntries::standardFolders(),
              (std::vector<fs::path>{"/home/u/data/applications", "/opt/share/applications",
                                     "/usr/share/applications"}));
    // With both variables gone the standard defaults apply: .local/share under HOME, then
    // /usr/local/share and /usr/share.
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_DATA_DIRS");
    setenv("HOME", "/home/u", 1);
    EXPECT_EQ(DesktopEntries::standardFolders(),
              (std::vector<fs::path>{"/home/u/.local/share/applications", "/usr/local/share/applications",
                                     "/usr/share/applications"}));
}

}  // namespace
}  // namespace vellumor::platform
