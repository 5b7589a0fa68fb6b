// The program used from the desktop: its tray menu pauses and resumes recording, and the
// shortcut's panel searches and pastes into the application in front. The panel's keys
// are proven in detail by the panel's own desktop tests; this is the program binary.
#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

bool xdotool(const QStringList& arguments) { return testing::run("xdotool", arguments).exitCode == 0; }

// The tray host's embedded icon: the program's 24x24 window.
std::optional<QString> trayIconWindow(pid_t pid) {
    const auto windows = testing::run("xdotool", {"search", "--onlyvisible", "--pid", QString::number(pid)});
    static const QRegularExpression size(R"(Width:\s+24\s)");
    for (const QByteArray& id : windows.output.split('\n')) {
        if (id.trimmed().isEmpty()) continue;
        const auto info = testing::run("xwininfo", {"-id", QString::fromUtf8(id.trimmed())});
        if (size.match(QString::fromUtf8(info.output)).hasMatch()) return QString::fromUtf8(id.trimmed());
    }
    return std::nullopt;
}

bool settingsSayPaused(const fs::path& data) {
    std::ifstream file(data / "settings.json");
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    static const QRegularExpression paused(R"("isPaused"\s*:\s*true)");
    return paused.match(QString::fromStdString(text)).hasMatch();
}

// A click on the icon opens the menu (a pop-up window wider than the icon, as the panel
// is); its second item pauses or resumes.
bool chooseTogglePauseFromTheTrayMenu(pid_t pid) {
    const auto icon = trayIconWindow(pid);
    return icon && xdotool({"mousemove", "--window", *icon, "12", "12", "click", "1"}) &&
           waitUntil([&] { return panelShown(pid); }, 5s) && xdotool({"key", "Down", "Down", "Return"}) &&
           waitUntil([&] { return !panelShown(pid); }, 5s);
}

TEST(DesktopTest, PausingFromTheTrayMenuStopsRecordingWithoutReadingAndResumingRestartsIt) {
    const fs::path data = dataFolder("data-tray");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());

    ASSERT_TRUE(chooseTogglePauseFromTheTrayMenu(program.pid()));
    ASSERT_TRUE(waitUntil([&] { return settingsSayPaused(data); })) << "not paused";
    {
        auto owner = copyText("copied while paused");
        testing::settle(1500ms);
        EXPECT_TRUE(owner->requested().isEmpty()) << owner->requested().join(", ").toStdString();
    }
    EXPECT_TRUE(entriesIn(data).empty());

    ASSERT_TRUE(chooseTogglePauseFromTheTrayMenu(program.pid()));
    ASSERT_TRUE(waitUntil([&] { return !settingsSayPaused(data); })) << "not resumed";
    auto owner = copyText("copied after resuming");
    EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "copied after resuming").has_value(); }));
}

TEST(DesktopTest, TheShortcutsPanelSearchesAndPastesIntoTheApplicationInFront) {
    installProbeEntry("org.example.Probe", "Probe Pad");
    testing::Helper target(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(target.line("ready"));
    const fs::path data = dataFolder("data-panel");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    for (const char* text : {"alpha invoice", "beta meeting", "gamma report"}) {
        auto owner = copyText(text);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }

    ASSERT_TRUE(xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(waitUntil([&] { return panelShown(program.pid()); }));
    ASSERT_TRUE(xdotool({"type", "--delay", "30", "meet"}));
    testing::settle(300ms);
    ASSERT_TRUE(xdotool({"key", "Return"}));
    EXPECT_TRUE(target.line("text:beta meeting"));
    EXPECT_TRUE(waitUntil([&] { return !panelShown(program.pid()); }));

    // The paste moves the entry to the front and adds none.
    ASSERT_TRUE(waitUntil([&] {
        const auto entries = entriesIn(data);
        return !entries.empty() && entries.front().text == "beta meeting";
    }));
    EXPECT_EQ(entriesIn(data).size(), 3u);
}

// The panel's own keys, used through the program: pin, the pinned filter, delete, quick
// paste of the second row and a plain-text paste.
TEST(DesktopTest, ThePanelsKeysPinFilterDeleteAndQuickPaste) {
    installProbeEntry("org.example.Probe", "Probe Pad");
    testing::Helper target(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(target.line("ready"));
    const fs::path data = dataFolder("data-keys");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    for (const char* text : {"alpha invoice", "beta meeting", "gamma report"}) {
        auto owner = copyText(text);
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
    }
    auto withPanel = [&](const QStringList& keys) {
        return xdotool({"key", "super+shift+v"}) && waitUntil([&] { return panelShown(program.pid()); }) &&
               xdotool(QStringList{"key", "--delay", "80"} + keys);
    };

    ASSERT_TRUE(withPanel({"ctrl+p", "Escape"}));
    ASSERT_TRUE(waitUntil([&] {
        const auto entry = entryWithText(data, "gamma report");
        return entry && entry->isPinned;
    })) << "the highlighted entry was not pinned";
    ASSERT_TRUE(waitUntil([&] { return !panelShown(program.pid()); }));

    ASSERT_TRUE(withPanel({"Tab", "Return"}));  // the pinned entries: just one
    EXPECT_TRUE(target.line("text:gamma report"));
    ASSERT_TRUE(waitUntil([&] { return !panelShown(program.pid()); }));

    ASSERT_TRUE(withPanel({"ctrl+BackSpace", "Escape"}));
    ASSERT_TRUE(waitUntil([&] { return !entryWithText(data, "gamma report").has_value(); })) << "not deleted";
    ASSERT_TRUE(waitUntil([&] { return !panelShown(program.pid()); }));

    ASSERT_TRUE(withPanel({"ctrl+2"}));
    EXPECT_TRUE(target.line("text:gamma reportalpha invoice"));
    ASSERT_TRUE(waitUntil([&] { return !panelShown(program.pid()); }));

    ASSERT_TRUE(withPanel({"alt+Return"}));
    EXPECT_TRUE(target.line("text:gamma reportalpha invoicealpha invoice"));
    EXPECT_TRUE(waitUntil([&] { return entriesIn(data).size() == 2u; })) << "a paste added an entry";
}

}  // namespace
}  // namespace vellumor::e2e
