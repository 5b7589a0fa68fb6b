// Who made a copy is settled when the X server announces it: the application that owns
// the new content, and the one in front at that moment. A password manager's copy stays
// unread however soon the focus moves on, and whichever window is in front.
#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

// A desktop entry that names the windows of one class.
void installEntry(const std::string& id, const std::string& name, const std::string& windowClass) {
    const fs::path folder = fs::path(std::getenv("XDG_DATA_HOME")) / "applications";
    fs::create_directories(folder);
    std::ofstream(folder / (id + ".desktop"))
        << "[Desktop Entry]\nType=Application\nName=" << name << "\nStartupWMClass=" << windowClass
        << "\nExec=true\n";
}

// The names of what is offered may be asked for, never the content.
bool noContentRequested(const QStringList& requested) {
    static const QStringList descriptions{"TARGETS", "TIMESTAMP"};
    return std::all_of(requested.begin(), requested.end(),
                       [](const QString& target) { return descriptions.contains(target); });
}

class AttributionTest : public ::testing::Test {
protected:
    void SetUp() override {
        installProbeEntry("org.example.Probe", "Probe Pad");
        installEntry("org.keepassxc.KeePassXC", "KeePassXC", "KeePassXC");
        installEntry("org.example.Notes", "Notes", "Notes");
        // A window of an application that is not excluded, where the focus goes after a copy.
        bystander.emplace(VELLUMOR_PASTE_TARGET, QStringList{});
        ASSERT_TRUE(bystander->line("ready"));
        ASSERT_TRUE(waitUntil([&] {
            bystanderWindow = testing::run("xdotool", {"getactivewindow"}).output.trimmed();
            return !bystanderWindow.isEmpty();
        }));
        data = dataFolder("data-attribution-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        program = std::make_unique<Program>(data);
        ASSERT_TRUE(program->waitUntilReady());
    }

    // Copies `count` secrets with these options; none may be read or recorded. Each owner
    // keeps the clipboard for longer than the program's poll.
    void expectUnread(const QStringList& options, int count) {
        for (int i = 0; i < count; ++i) {
            const QString secret = QString("secret %1").arg(i);
            auto owner = copy(options + QStringList{"UTF8_STRING", secret, "text/plain;charset=utf-8", secret});
            testing::settle(600ms);
            EXPECT_TRUE(noContentRequested(owner->requested())) << i << ": " << owner->requested().join(", ").toStdString();
        }
        // The program takes changes in order: once a later copy is in, every secret was judged.
        const std::string ordinary = "an ordinary copy " + std::to_string(++ordinaryCopies);
        auto plain = copyText(QString::fromStdString(ordinary));
        ASSERT_TRUE(waitUntil([&] { return entryWithText(data, ordinary).has_value(); }));
        for (const ClipItem& item : entriesIn(data)) EXPECT_FALSE(item.text.starts_with("secret")) << item.text;
    }

    QString focusAfter(int milliseconds) const { return QString("%1:%2").arg(QString::fromUtf8(bystanderWindow)).arg(milliseconds); }

    std::optional<testing::Helper> bystander;
    QByteArray bystanderWindow;
    int ordinaryCopies = 0;
    fs::path data;
    std::unique_ptr<Program> program;
};

TEST_F(AttributionTest, APasswordManagersCopyStaysUnreadWhenTheFocusMovesOn20msLater) {
    expectUnread({"--window", "KeePassXC", "--focus-after", focusAfter(20)}, 20);
}

TEST_F(AttributionTest, ExcludedApplicationsAreKnownByOwnerOrFrontOrWindowClass) {
    {
        SCOPED_TRACE("copied by the password manager while another window is in front");
        expectUnread({"--window", "KeePassXC", "--front", QString::fromUtf8(bystanderWindow)}, 5);
    }
    {
        SCOPED_TRACE("copied in a window whose class names an excluded application without an entry");
        expectUnread({"--window", "Bitwarden", "--focus-after", focusAfter(20)}, 5);
    }
    {
        SCOPED_TRACE("copied by a program without a window while the password manager is in front");
        auto passwordManager = copy({"--window", "KeePassXC", "--stay", "UTF8_STRING", "its own copy"});
        const QStringList shown = passwordManager->after("window ");
        ASSERT_EQ(shown.size(), 1);
        expectUnread({"--front", shown[0], "--focus-after", focusAfter(20)}, 5);
    }
}

TEST_F(AttributionTest, ACopyIsCreditedToTheApplicationThatMadeIt) {
    auto owner = copy({"--window", "Notes", "--front", QString::fromUtf8(bystanderWindow), "UTF8_STRING", "from notes"});
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "from notes").has_value(); }));
    const ClipItem item = *entryWithText(data, "from notes");
    EXPECT_EQ(item.sourceBundleID, "org.example.Notes");
    EXPECT_EQ(item.sourceAppName, "Notes");

    // A program without a window of its own copies for the application in front.
    auto helper = copyText("from a helper");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "from a helper").has_value(); }));
    EXPECT_EQ(entryWithText(data, "from a helper")->sourceBundleID, "org.example.Probe");
}

// The welcome takes the focus at the first start; a copy another program makes meanwhile
// is not Vellumor's.
TEST_F(AttributionTest, ACopyMadeWhileOurOwnWindowIsInFrontIsNotCreditedToUs) {
    program.reset();
    data = dataFolder("data-attribution-welcome");
    std::ofstream(data / "settings.json") << "{}";
    program = std::make_unique<Program>(data);
    ASSERT_TRUE(program->waitUntilReady());
    QByteArray welcome;
    ASSERT_TRUE(waitUntil([&] {
        welcome = testing::run("xdotool", {"getactivewindow"}).output.trimmed();
        const auto pid = testing::run("xdotool", {"getactivewindow", "getwindowpid"}).output.trimmed();
        return pid == QByteArray::number(program->pid());
    })) << "the welcome is in front";

    auto helper = copyText("copied by a helper");
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "copied by a helper").has_value(); }));
    const ClipItem byHelper = *entryWithText(data, "copied by a helper");
    EXPECT_EQ(byHelper.sourceBundleID, std::nullopt) << "unknown";
    EXPECT_EQ(byHelper.sourceAppName, std::nullopt);

    auto notes = copy({"--window", "Notes", "--front", QString::fromUtf8(welcome), "UTF8_STRING", "from notes"});
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "from notes").has_value(); }));
    EXPECT_EQ(entryWithText(data, "from notes")->sourceBundleID, "org.example.Notes");
    EXPECT_EQ(testing::run("xdotool", {"getactivewindow"}).output.trimmed(), welcome) << "still in front";
}

}  // namespace
}  // namespace vellumor::e2e
