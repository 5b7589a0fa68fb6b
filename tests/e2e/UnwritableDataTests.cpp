// The data folder stops taking writes while the program runs: the save banner appears,
// the entries stay listed, and recording resumes once writes succeed again. The program
// is built in this process so the test can read its banner; the copies come from other
// X clients as before.
#include <gmock/gmock.h>
#include <sys/resource.h>

#include <csignal>

#include "EndToEnd.h"
#include "app/model/AppModel.h"
#include "app/shell/AppDelegate.h"

namespace vellumor::e2e {
namespace {

struct Fault {
    const char* name;
    std::function<void(const fs::path&)> begin;
    std::function<void(const fs::path&)> end;
};

// Permission bits do not stop root: a folder in the document's place does, and so does a
// limit on the size of the files this process writes, which is what a full disk feels like.
const std::vector<Fault>& faults() {
    static const std::vector<Fault> all{
        {"a folder in the document's place",
         [](const fs::path& data) {
             fs::remove(data / "history.json");
             fs::create_directory(data / "history.json");
         },
         [](const fs::path& data) { fs::remove(data / "history.json"); }},
        {"a full disk",
         [](const fs::path&) {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = 16;
             ::setrlimit(RLIMIT_FSIZE, &limit);
         },
         [](const fs::path&) {
             rlimit limit{};
             ::getrlimit(RLIMIT_FSIZE, &limit);
             limit.rlim_cur = limit.rlim_max;
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
    };
    return all;
}

std::vector<std::string> listedTexts(const AppModel& model) {
    std::vector<std::string> texts;
    for (const ClipItem& item : model.items()) texts.push_back(item.text);
    return texts;
}

TEST(UnwritableDataTest, TheSaveBannerAppearsTheEntriesStayAndRecordingResumes) {
    for (const Fault& fault : faults()) {
        SCOPED_TRACE(fault.name);
        const fs::path data = dataFolder("data-unwritable");
        ::setenv("VELLUMOR_DATA_DIR", data.c_str(), 1);
        AppDelegate delegate(Platform::linuxDesktop, [](AppDelegate&) { return ShellWindows{}; });
        ASSERT_TRUE(delegate.launch({}));
        AppModel& model = *delegate.model();

        {
            auto owner = copyText("saved before");
            ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "saved before").has_value(); }));
        }
        fault.begin(data);
        {
            auto owner = copyText("copied while unwritable");
            ASSERT_TRUE(waitUntil([&] { return model.banner().has_value(); })) << "no banner";
        }
        fault.end(data);
        EXPECT_TRUE(model.banner()->starts_with("Could not save your history")) << *model.banner();
        EXPECT_THAT(listedTexts(model), ::testing::ElementsAre("copied while unwritable", "saved before"));

        {
            auto owner = copyText("copied after");
            ASSERT_TRUE(waitUntil([&] { return entryWithText(data, "copied after").has_value(); }))
                << "recording did not resume";
        }
        EXPECT_EQ(entriesIn(data).size(), 3u);
        delegate.willTerminate();
        ::unsetenv("VELLUMOR_DATA_DIR");
    }
}

}  // namespace
}  // namespace vellumor::e2e
