#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "TestSupport.h"
#include "app/platform/SingleInstance.h"

namespace vellumor::platform {
namespace {

// A compositor's key binding starts the program again with --toggle-panel; the later copy
// hands that over to the running one as its own request, apart from a plain reopen.
TEST(SingleInstanceToggleTest, ALaterStartAsksTheRunningCopyToToggleOrToReopen) {
    QTemporaryDir scratch;
    const std::filesystem::path folder = scratch.path().toStdString();
    int reopened = 0, toggled = 0;
    SingleInstance running(folder, "app.vellumor.Vellumor");
    running.setOnReopen([&] { ++reopened; });
    running.setOnToggle([&] { ++toggled; });
    ASSERT_TRUE(running.acquire());

    EXPECT_FALSE(SingleInstance(folder, "app.vellumor.Vellumor").acquire(SingleInstance::Request::toggle));
    ASSERT_TRUE(testing::waitUntil([&] { return toggled == 1; }));
    EXPECT_FALSE(SingleInstance(folder, "app.vellumor.Vellumor").acquire(SingleInstance::Request::toggle));
    ASSERT_TRUE(testing::waitUntil([&] { return toggled == 2; }));
    EXPECT_EQ(reopened, 0);

    EXPECT_FALSE(SingleInstance(folder, "app.vellumor.Vellumor").acquire());
    ASSERT_TRUE(testing::waitUntil([&] { return reopened == 1; }));
    EXPECT_EQ(toggled, 2);
}

}  // namespace
}  // namespace vellumor::platform
