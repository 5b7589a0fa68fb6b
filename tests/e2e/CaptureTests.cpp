// What other applications copy becomes an entry of the right kind with the right source;
// what password managers copy is neither stored nor even read.
#include <QImage>

#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

QString fileURL(const fs::path& path) { return "file://" + QString::fromStdString(path.string()); }

struct CopyCase {
    const char* name;
    QStringList offer;
    ClipKind kind;
    std::string text;                    // the entry's text, or empty to skip
    std::vector<std::string> filePaths;  // the entry's files, or empty to skip
    bool hasHTML = false;
};

TEST(CaptureTest, CopiesOfEveryKindBecomeEntriesOfThatKindWithTheirSourceApplication) {
    installProbeEntry("org.example.Probe", "Probe Pad");
    const fs::path home = std::getenv("HOME");
    const fs::path report = home / "report.pdf", notes = home / "notes.txt", picture = home / "red.png";
    std::ofstream(report) << "pdf";
    std::ofstream(notes) << "notes";
    QImage image(32, 24, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));

    const std::vector<CopyCase> cases{
        {"text", {"UTF8_STRING", "plain words", "text/plain", "plain words"}, ClipKind::text, "plain words", {}},
        {"text with HTML",
         {"text/html", "<b>bold</b> words", "text/plain;charset=utf-8", "bold words"},
         ClipKind::text, "bold words", {}, true},
        {"link", {"UTF8_STRING", "https://example.org/page"}, ClipKind::link, "https://example.org/page", {}},
        {"picture", {"image/png", "@" + QString::fromStdString(picture.string())}, ClipKind::image, "", {}},
        {"files as a URI list",
         {"text/uri-list", fileURL(report) + "\r\n" + fileURL(notes) + "\r\n", "UTF8_STRING",
          QString::fromStdString(report.string())},
         ClipKind::file, "", {report.string(), notes.string()}},
        {"files as a file manager copies them",
         {"x-special/gnome-copied-files", "copy\n" + fileURL(notes), "UTF8_STRING",
          QString::fromStdString(notes.string())},
         ClipKind::file, "", {notes.string()}},
    };

    testing::Helper probe(VELLUMOR_PASTE_TARGET, {});
    ASSERT_TRUE(probe.line("ready"));
    const fs::path data = dataFolder("data-kinds");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());

    std::size_t expected = 0;
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = copy(c.offer);
        ++expected;
        ASSERT_TRUE(waitUntil([&] { return entriesIn(data).size() == expected; })) << "not recorded";
        const ClipItem item = entriesIn(data).front();
        EXPECT_EQ(item.kind, c.kind);
        if (!c.text.empty()) {
            EXPECT_EQ(item.text, c.text);
        }
        if (!c.filePaths.empty()) {
            EXPECT_EQ(item.filePaths, c.filePaths);
        }
        if (c.kind == ClipKind::image) {
            ASSERT_TRUE(item.image);
            EXPECT_EQ(item.image->width, 32);
            EXPECT_EQ(item.image->height, 24);
        }
        const bool hasHTML = std::find(item.richTypes.begin(), item.richTypes.end(), RichType::html) !=
                             item.richTypes.end();
        EXPECT_EQ(hasHTML, c.hasHTML);
        EXPECT_EQ(item.sourceBundleID, "org.example.Probe");
        EXPECT_EQ(item.sourceAppName, "Probe Pad");
    }
}

// Only the names of what is offered, and a password manager's own hint, may be read.
bool onlyDescriptionsRead(const QStringList& requested) {
    static const QStringList allowed{"TARGETS", "TIMESTAMP", "x-kde-passwordManagerHint"};
    for (const QString& target : requested)
        if (!allowed.contains(target)) return false;
    return true;
}

TEST(PrivacyTest, SecretCopiesAreNeitherStoredNorRead) {
    // The probe window stands for a password manager on the default excluded list.
    installProbeEntry("org.keepassxc.KeePassXC", "KeePassXC");
    const fs::path home = std::getenv("HOME");
    const QString vault = fileURL(home / "vault.kdbx");
    struct Case {
        const char* name;
        QStringList offer;
        bool passwordManagerInFront;
    };
    const std::vector<Case> cases{
        {"marked secret by a password manager",
         {"x-kde-passwordManagerHint", "secret", "UTF8_STRING", "hunter2", "text/uri-list", vault},
         false},
        {"marked concealed", {"org.nspasteboard.ConcealedType", "", "UTF8_STRING", "hunter3"}, false},
        {"marked concealed by a MIME type",
         {"UTF8_STRING", "hunter5", "application/x-nspasteboard-concealed-type", "", "text/uri-list", vault},
         false},
        {"copied while a password manager is in front",
         {"UTF8_STRING", "hunter4", "text/html", "<i>hunter4</i>", "text/uri-list", vault}, true},
    };

    const fs::path data = dataFolder("data-privacy");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<testing::Helper> passwordManager;
        if (c.passwordManagerInFront) {
            passwordManager.emplace(VELLUMOR_PASTE_TARGET, QStringList{});
            ASSERT_TRUE(passwordManager->line("ready"));
        }
        auto owner = copy(c.offer);
        // The program looks at each change within a poll; it may not even ask for the
        // names of what an excluded application offers. Give it three polls.
        owner->waitForLine("requested TARGETS", 1500ms);
        testing::settle(1000ms);
        EXPECT_TRUE(onlyDescriptionsRead(owner->requested())) << owner->requested().join(", ").toStdString();
        EXPECT_TRUE(entriesIn(data).empty());
    }

    // With nobody's secret in the way the same program records.
    auto plain = copyText("an ordinary copy");
    EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "an ordinary copy").has_value(); }));
}

}  // namespace
}  // namespace vellumor::e2e
