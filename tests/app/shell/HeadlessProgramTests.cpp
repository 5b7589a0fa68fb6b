// The real program without any display: Qt's offscreen platform and a named private
// clipboard, written by the test helper as another application would.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <fstream>

#include "TestSupport.h"
#include "core/Json.h"
#include "core/Store.h"

namespace vellumor {
namespace {

using namespace std::chrono_literals;

class HeadlessProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("VELLUMOR_PASTEBOARD", "program-test");
        environment.insert("VELLUMOR_DATA_DIR", scratch.filePath("data"));
        environment.insert("XDG_RUNTIME_DIR", scratch.filePath("runtime"));
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        QDir().mkpath(scratch.filePath("runtime"));
        QFile::setPermissions(scratch.filePath("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Started, and ready once it has taken the single-instance lock and written its settings.
    void start(QProcess& program) {
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(VELLUMOR_PROGRAM, {});
        ASSERT_TRUE(program.waitForStarted(5000));
        ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(scratch.filePath("data/settings.json")); }, 20s));
    }
    bool write(const QStringList& what) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(VELLUMOR_PASTEBOARD_TOOL, QStringList{"--name", "program-test", "write"} + what);
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }
    bool copy(const QString& text) { return write({"-t", "public.utf8-plain-text", text}); }
    bool copyFile(const QString& type, const QString& path) { return write({"-f", type, path}); }
    std::vector<ClipItem> savedItems() {
        try {
            return Store(scratch.filePath("data").toStdString()).loadHistory().history.items;
        } catch (const std::exception&) {
            return {};
        }
    }
    std::vector<std::string> savedTexts() {
        std::vector<std::string> texts;
        for (const ClipItem& item : savedItems()) texts.push_back(item.text);
        return texts;
    }

    QTemporaryDir scratch;
    QProcessEnvironment environment;
};

TEST_F(HeadlessProgramTest, RecordsABurstOfCopiesAndWritesThemOnSigterm) {
    ASSERT_TRUE(copy("there before the start"));
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(start(program));

    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(copy(QString("copy %1").arg(i)));
        testing::settle(600ms);  // one poll apart, so that each is seen
    }
    ASSERT_TRUE(testing::waitUntil([&] { return savedTexts().size() == 4; }, 10s));
    EXPECT_EQ(savedTexts(), (std::vector<std::string>{"copy 3", "copy 2", "copy 1", "copy 0"}));

    ASSERT_TRUE(copy("the last one"));
    testing::settle(550ms);
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(savedTexts().front(), "the last one");
}

// libvips, Tesseract and the libraries they bring are mapped when the first picture comes,
// not at the start.
TEST_F(HeadlessProgramTest, LoadsThePictureLibraryWithTheFirstPictureCopied) {
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(start(program));
    const QString maps = QString("/proc/%1/maps").arg(program.processId());
    auto mapped = [&](const char* library) {
        QFile file(maps);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(library);
    };

    ASSERT_TRUE(copy("a text first"));
    ASSERT_TRUE(testing::waitUntil([&] { return savedItems().size() == 1; }, 10s));
    EXPECT_FALSE(mapped("libvellumor-pictures.so"));
    EXPECT_FALSE(mapped("libvips"));

    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    ASSERT_TRUE(picture.save(scratch.filePath("picture.png")));
    ASSERT_TRUE(copyFile("public.png", scratch.filePath("picture.png")));
    ASSERT_TRUE(testing::waitUntil([&] { return savedItems().size() == 2; }, 20s));
    EXPECT_EQ(savedItems().front().kind, ClipKind::image);
    EXPECT_TRUE(mapped("libvellumor-pictures.so"));
    EXPECT_TRUE(mapped("libvips"));

    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
}

// Without XDG_RUNTIME_DIR the lock and socket live in the shared temporary folder (here
// a private stand-in for /tmp), where another user may have taken our name first.
TEST_F(HeadlessProgramTest, StartsWhenAnotherUserTookItsRuntimeFolderAndASecondStartStillFindsIt) {
    const QString temporary = scratch.filePath("tmp");
    QDir().mkpath(temporary);
    ::chmod(QFile::encodeName(temporary).constData(), 01777);
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", temporary);
    const QByteArray taken = QFile::encodeName(temporary + "/vellumor-" + QString::number(::geteuid()));
    const QString elsewhere = scratch.filePath("elsewhere");
    QDir().mkpath(elsewhere);
    // Another user's folder where the test can make one (as root), else a link to elsewhere.
    if (::geteuid() == 0) {
        ASSERT_EQ(::mkdir(taken.constData(), 0777), 0);
        ASSERT_EQ(::chown(taken.constData(), 65534, 65534), 0);
    } else {
        ASSERT_TRUE(QFile::link(elsewhere, QFile::decodeName(taken)));
    }

    QProcess program;
    ASSERT_NO_FATAL_FAILURE(start(program));
    ASSERT_TRUE(copy("recorded all the same"));
    EXPECT_TRUE(testing::waitUntil([&] { return !savedTexts().empty(); }, 10s));

    // A second start finds the running copy's socket, asks it to show its panel and quits;
    // had it looked elsewhere it would have taken a lock of its own and kept running.
    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(VELLUMOR_PROGRAM, {"--show-panel"});
    ASSERT_TRUE(second.waitForFinished(15000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(program.state(), QProcess::Running);

    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    EXPECT_TRUE(QDir(QFile::decodeName(taken)).isEmpty());
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_EQ(savedTexts(), std::vector<std::string>{"recorded all the same"});
}

TEST_F(HeadlessProgramTest, WithNoPrivateRuntimeFolderPossibleItSaysSoAndFails) {
    environment.remove("XDG_RUNTIME_DIR");
    environment.insert("TMPDIR", "/proc");  // no folder can be made there, not even by root
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(VELLUMOR_PROGRAM, {});
    ASSERT_TRUE(program.waitForFinished(15000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 1);
    EXPECT_TRUE(program.readAllStandardError().contains("Vellumor cannot start: it has no private folder"));
    EXPECT_FALSE(QFile::exists(scratch.filePath("data/settings.json")));
}

}  // namespace
}  // namespace vellumor
