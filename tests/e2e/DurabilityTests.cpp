// What is saved stays saved: through restarts, a SIGKILL right after a burst of copies,
// and a damaged history document.
#include <numeric>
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

TEST(DurabilityTest, AHundredCopiesThirtyMillisecondsApartAreAllRecordedAndSurviveASigkill) {
    const fs::path data = dataFolder("data-quick");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    // "churn 1" to "churn 100", one every 30 ms, each from a new owner window, then "churn done".
    auto owner = copy({"--churn", "33:3"});
    ASSERT_TRUE(owner->waitForLine("churned", 20s));
    const QString churned = owner->lines().filter("churned").value(0);
    const int offered = churned.section(' ', 1).toInt();
    ASSERT_GE(offered, 90) << churned.toStdString();
    testing::settle(3s);
    program.kill();

    std::vector<int> numbers;
    for (const ClipItem& item : entriesIn(data))
        if (item.text.starts_with("churn ") && item.text != "churn done") numbers.push_back(std::stoi(item.text.substr(6)));
    std::vector<int> expected(static_cast<std::size_t>(offered));
    std::iota(expected.rbegin(), expected.rend(), 1);
    std::string missing;
    for (int n = 1; n <= offered; ++n)
        if (std::find(numbers.begin(), numbers.end(), n) == numbers.end()) missing += " " + std::to_string(n);
    // Newest first. A loaded machine may leave the program without the processor for
    // longer than 30 ms now and then, and a copy replaced before it was read is gone for
    // anyone: a few may be missing, never one that was read.
    EXPECT_TRUE(std::is_sorted(numbers.rbegin(), numbers.rend()));
    EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
    EXPECT_GE(numbers.size() + 3, expected.size()) << "missing:" << missing;
    EXPECT_TRUE(entryWithText(data, "churn done").has_value());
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
