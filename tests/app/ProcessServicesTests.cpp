#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <csignal>
#include <fstream>
#include <sstream>

#include "TestSupport.h"
#include "app/platform/LoginItem.h"
#include "app/platform/SingleInstance.h"
#include "app/platform/TerminationSignal.h"

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ProcessServicesTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.isValid()); }
    fs::path folder() const { return fs::path(scratch_.path().toStdString()); }
    QTemporaryDir scratch_;
};

TEST_F(ProcessServicesTest, LoginItemIsAnAutostartEntryThatStartsTheProgram) {
    LoginItem item("/opt/My Apps/a$b\"c%d", folder() / "config" / "autostart");
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);

    item.registerItem();
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);
    struct stat info {};
    ASSERT_EQ(stat(item.entryPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(item.entryPath().filename(), "app.vellumor.Vellumor.desktop");
    const std::string entry = contents(item.entryPath());
    EXPECT_NE(entry.find("[Desktop Entry]\nType=Application\n"), std::string::npos);
    // Quoted as one argument, with $ and " escaped for the shell-like Exec syntax.
    EXPECT_NE(entry.find("\nExec=\"/opt/My Apps/a\\\\$b\\\\\"c%%d\"\n"), std::string::npos) << entry;

    item.registerItem();  // again: still one entry, still enabled
    EXPECT_EQ(item.status(), LoginItem::Status::enabled);

    item.unregisterItem();
    EXPECT_EQ(item.status(), LoginItem::Status::notRegistered);
    EXPECT_FALSE(fs::exists(item.entryPath()));
    EXPECT_NO_THROW(item.unregisterItem());
}

TEST_F(ProcessServicesTest, LoginItemSwitchedOffByTheDesktopIsNotEnabled) {
    LoginItem item("/usr/bin/vellumor", folder());
    for (const char* off : {"Hidden=true", "X-GNOME-Autostart-enabled=false"}) {
        std::ofstream(item.entryPath()) << "[Desktop Entry]\nType=Application\nExec=vellumor\n" << off << "\n";
        EXPECT_EQ(item.status(), LoginItem::Status::notRegistered) << off;
    }
}

TEST_F(ProcessServicesTest, LoginItemRefusesAProgramPathThatWouldBreakTheEntry) {
    LoginItem item("/tmp/evil\nExec=rm -rf ~", folder());
    EXPECT_THROW(item.registerItem(), std::system_error);
    EXPECT_FALSE(fs::exists(item.entryPath()));
}

TEST_F(ProcessServicesTest, SecondInstanceAsksTheFirstToReopenAndGivesWay) {
    int reopened = 0;
    auto first = std::make_unique<SingleInstance>(folder(), "app.vellumor.Vellumor");
    first->setOnReopen([&] { ++reopened; });
    ASSERT_TRUE(first->acquire());

    SingleInstance second(folder(), "app.vellumor.Vellumor");
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(testing::waitUntil([&] { return reopened == 1; }));

    // Once the first is gone, the next start runs, although its socket file was left behind.
    first.reset();
    SingleInstance third(folder(), "app.vellumor.Vellumor");
    EXPECT_TRUE(third.acquire());
    int thirdReopened = 0;
    third.setOnReopen([&] { ++thirdReopened; });
    SingleInstance fourth(folder(), "app.vellumor.Vellumor");
    EXPECT_FALSE(fourth.acquire());
    EXPECT_TRUE(testing::waitUntil([&] { return thirdReopened == 1; }));
}

TEST(TerminationSignal, DeliversSigtermIntoTheEventLoop) {
    int terminations = 0;
    {
        TerminationSignal signal([&] { ++terminations; });
        ASSERT_EQ(std::raise(SIGTERM), 0);  // would end the process without the handler
        EXPECT_EQ(terminations, 0);         // nothing runs inside the signal handler
        EXPECT_TRUE(testing::waitUntil([&] { return terminations == 1; }));
        std::raise(SIGTERM);
        EXPECT_TRUE(testing::waitUntil([&] { return terminations == 2; }));
    }
}

}  // namespace
}  // namespace vellumor::platform
