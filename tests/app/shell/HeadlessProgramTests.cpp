// The real program without any display: Qt's offscreen platform and a named private
// clipboard, written by the test helper as another application would.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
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
    bool copy(const QString& text) {
        QProcess tool;
        tool.setProcessEnvironment(environment);
        tool.start(VELLUMOR_PASTEBOARD_TOOL, {"--name", "program-test", "write", "-t", "public.utf8-plain-text", text});
        return tool.waitForFinished(10000) && tool.exitCode() == 0;
    }
    std::vector<std::string> savedTexts() {
        try {
            const History history = Store(scratch.filePath("data").toStdString()).loadHistory().history;
            std::vector<std::string> texts;
            for (const ClipItem& item : history.items) texts.push_back(item.text);
            return texts;
        } catch (const std::exception&) {
            return {};
        }
    }

    QTemporaryDir scratch;
    QProcessEnvironment environment;
};

TEST_F(HeadlessProgramTest, RecordsABurstOfCopiesAndWritesThemOnSigterm) {
    ASSERT_TRUE(copy("there before the start"));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(VELLUMOR_PROGRAM, {});
    ASSERT_TRUE(program.waitForStarted(5000));
    // Ready once it has taken the single-instance lock and started polling.
    ASSERT_TRUE(testing::waitUntil([&] { return QFile::exists(scratch.filePath("data/settings.json")); }, 20s));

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

}  // namespace
}  // namespace vellumor
