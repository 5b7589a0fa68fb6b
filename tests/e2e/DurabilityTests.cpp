// What is saved stays saved: through restarts, a SIGKILL right after a burst of copies,
// and a damaged history document.
#include <set>

#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

std::set<std::string> textsIn(const fs::path& data) {
    std::set<std::string> texts;
    for (const ClipItem& item : entriesIn(data)) texts.insert(item.text);
    return texts;
}

void copyAndWaitUntilSaved(const fs::path& data, const std::string& text) {
    auto owner = copyText(QString::fromStdString(text));
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, text).has_value(); })) << text;
}

TEST(DurabilityTest, SigkillAfterABurstLosesOnlyTheLastMoments) {
    // A copy is seen within a poll and written a save delay later; allow as much again
    // for a loaded machine.
    constexpr auto mayBeLost = 400ms + 500ms + 500ms;
    const fs::path data = dataFolder("data-kill");
    std::set<std::string> saved;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Program program(data);
        ASSERT_TRUE(program.waitUntilReady());
        std::vector<std::pair<std::string, Clock::time_point>> copies;
        for (int i = 0; i < 8; ++i) {
            const std::string text = "burst " + std::to_string(round) + "." + std::to_string(i);
            auto owner = copyText(QString::fromStdString(text));
            copies.emplace_back(text, Clock::now());
            // Each copy outlives a poll, so each is seen.
            testing::settle(600ms);
        }
        program.kill();
        const Clock::time_point killedAt = Clock::now();

        const std::set<std::string> after = textsIn(data);
        for (const std::string& text : saved) EXPECT_TRUE(after.count(text)) << "lost the saved " << text;
        for (const auto& [text, at] : copies) {
            if (killedAt - at > mayBeLost) {
                EXPECT_TRUE(after.count(text)) << "lost " << text;
            }
        }
        saved = after;
    }
}

TEST(DurabilityTest, RestartsKeepEverythingAndADamagedDocumentIsSetAsideForTheBackup) {
    const fs::path data = dataFolder("data-restart");
    // The third start copies nothing: it only reads the document, and keeps it as the backup.
    for (const char* text : {"first start", "second start", ""}) {
        Program program(data);
        ASSERT_TRUE(program.waitUntilReady());
        if (*text) copyAndWaitUntilSaved(data, text);
        program.signal(SIGTERM);
        ASSERT_EQ(program.waitForExit(), 0);
    }
    EXPECT_EQ(textsIn(data), (std::set<std::string>{"first start", "second start"}));

    {
        std::ofstream(data / "history.json", std::ios::trunc) << "{\"items\": [ {\"id\": tru";
    }
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    ASSERT_TRUE(waitUntil([&] { return historyIn(data).has_value(); })) << "no good document written again";
    EXPECT_EQ(textsIn(data), (std::set<std::string>{"first start", "second start"}));
    std::vector<fs::path> setAside;
    for (const auto& entry : fs::directory_iterator(data))
        if (entry.path().filename().string().starts_with("history.corrupt-")) setAside.push_back(entry.path());
    ASSERT_EQ(setAside.size(), 1u);
    std::ifstream kept(setAside[0]);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"items\": [ {\"id\": tru");

    copyAndWaitUntilSaved(data, "after the recovery");
    EXPECT_EQ(textsIn(data).size(), 3u);
}

}  // namespace
}  // namespace vellumor::e2e
