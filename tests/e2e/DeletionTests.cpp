// Deleted means deleted: once the save after a delete is written, no file in the data
// folder holds the entry any more, the backup made at start included.
#include <set>

#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

// The files anywhere under the folder whose bytes contain the text.
std::set<std::string> filesContaining(const fs::path& folder, const std::string& text) {
    std::set<std::string> found;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), {});
        if (bytes.find(text) != std::string::npos) found.insert(fs::relative(entry.path(), folder).string());
    }
    return found;
}

TEST(DeletionTest, AnEntryDeletedFromThePanelLeavesNoCopyInTheDataFolder) {
    const fs::path data = dataFolder("data-deletion");
    {
        Program program(data);
        ASSERT_TRUE(program.waitUntilReady());
        for (const char* text : {"kept entry", "s3cret"}) {
            auto owner = copyText(text);
            ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
        }
        program.signal(SIGTERM);
        ASSERT_EQ(program.waitForExit(), 0);
    }

    // The restart copies the document to the backup, the entry with it, as it loads the
    // history: after the program is ready.
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    ASSERT_TRUE(waitUntil([&] { return filesContaining(data, "s3cret").contains("history.backup.json"); }));

    // The newest entry is highlighted when the panel opens.
    ASSERT_TRUE(testing::run("xdotool", {"key", "super+shift+v"}).exitCode == 0);
    ASSERT_TRUE(waitUntil([&] { return panelShown(program.pid()); }));
    ASSERT_TRUE(testing::run("xdotool", {"key", "--delay", "80", "ctrl+BackSpace", "Escape"}).exitCode == 0);
    ASSERT_TRUE(waitUntil([&] { return !entryWithText(data, "s3cret").has_value(); })) << "not deleted";

    std::set<std::string> holding;
    EXPECT_TRUE(waitUntil([&] { return (holding = filesContaining(data, "s3cret")).empty(); }, 5s))
        << "still in " << (holding.empty() ? "" : *holding.begin());
    EXPECT_TRUE(entryWithText(data, "kept entry").has_value());
}

}  // namespace
}  // namespace vellumor::e2e
