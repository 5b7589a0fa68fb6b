// Clipboard owners that never answer, answer with garbage, send more than anyone should,
// or change their content fifty times a second: the program keeps answering, stays
// bounded in memory, and records what a person could have copied.
#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

// A generous ceiling for a sanitizer build holding one abandoned 64 MiB transfer.
constexpr long memoryCeilingKiB = 1536 * 1024;

class HostileOwnerTest : public ::testing::Test {
protected:
    void SetUp() override {
        data = dataFolder("data-hostile");
        program = std::make_unique<Program>(data);
        ASSERT_TRUE(program->waitUntilReady());
    }

    // Still serving: a second start opens the panel, memory is bounded, and a plain copy
    // made afterwards is recorded.
    void expectHealthy(const std::string& afterwards) {
        EXPECT_TRUE(program->opensItsPanelOnASecondStart(data)) << "the panel did not open on a second start";
        const long resident = program->residentKiB();
        EXPECT_GT(resident, 0);
        EXPECT_LT(resident, memoryCeilingKiB);
        auto plain = copyText(QString::fromStdString(afterwards));
        EXPECT_TRUE(waitUntil([&] { return entryWithText(data, afterwards).has_value(); }))
            << afterwards << " was not recorded";
    }

    fs::path data;
    std::unique_ptr<Program> program;
};

TEST_F(HostileOwnerTest, OwnersThatStallOrSendGarbageOrTooMuchLeaveTheProgramServing) {
    const QString big64 = QString("UTF8_STRING:%1").arg(64ll * 1024 * 1024);
    const QString big80 = QString("UTF8_STRING:%1").arg(80ll * 1024 * 1024);
    struct Case {
        const char* name;
        QStringList arguments;
    };
    const std::vector<Case> cases{
        {"never answers", {"--silent", "UTF8_STRING", "unanswered"}},
        {"answers with garbage", {"--garbage", "UTF8_STRING", "garbled", "image/png", "garbled"}},
        {"sends 64 MiB", {"--big", big64}},
        {"sends 80 MiB", {"--big", big80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            auto owner = copy(c.arguments);
            ASSERT_TRUE(owner->waitForLine("requested TARGETS", 5s)) << "the copy was not noticed";
            expectHealthy("after an owner that " + std::string(c.name));
        }
        ASSERT_TRUE(program->isRunning());
    }
    // Nothing of the hostile copies is kept beyond the program's limit on a text.
    for (const ClipItem& item : entriesIn(data)) EXPECT_LE(item.text.size(), 2u * 1024 * 1024);
    EXPECT_LT(fs::file_size(data / "history.json"), 8u * 1024 * 1024);
}

TEST_F(HostileOwnerTest, AnOwnerChangingFiftyTimesASecondHasItsCopiesRecordedWhileThePanelStillOpens) {
    auto owner = copy({"--churn", "50:10"});
    // Meanwhile the program opens its panel when asked, and stays bounded.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(program->opensItsPanelOnASecondStart(data));
        EXPECT_LT(program->residentKiB(), memoryCeilingKiB);
    }
    ASSERT_TRUE(owner->waitForLine("churned", 20s));
    ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "churn done").has_value(); }));

    // Each copy is read when it is announced. One that was replaced before it could be
    // read is gone for anyone, so not all 500 are asked for; a program that samples the
    // clipboard twice a second would have 20. Each entry is a text the owner really
    // offered, newest first.
    const std::vector<ClipItem> entries = entriesIn(data);
    EXPECT_GE(entries.size(), 250u);
    int newer = std::numeric_limits<int>::max();
    for (std::size_t i = 1; i < entries.size(); ++i) {
        ASSERT_TRUE(entries[i].text.starts_with("churn ")) << entries[i].text;
        const int number = std::stoi(entries[i].text.substr(6));
        EXPECT_LT(number, newer) << "entries out of order";
        newer = number;
    }
    expectHealthy("after the churning owner");
}

}  // namespace
}  // namespace vellumor::e2e
