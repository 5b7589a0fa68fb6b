// An owner that offers millions of targets: the program looks at the first few hundred,
// names them within the change's deadline, records what was really offered, and keeps
// answering meanwhile.
#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

TEST(HostileOwnerTargets, MillionsOfOfferedTargetsCostOneBoundedLook) {
    const fs::path data = dataFolder("data-hostile-targets");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());

    auto owner = copy({"--targets", "1000000", "UTF8_STRING", "offered among millions"});
    ASSERT_TRUE(owner->waitForLine("requested TARGETS", 5s)) << "the copy was not noticed";
    // Well within one change's deadline (5 s) with a margin for a sanitizer build.
    EXPECT_TRUE(waitUntil([&] { return entryWithText(data, "offered among millions").has_value(); }, 4s));
    EXPECT_TRUE(program.opensItsPanelOnASecondStart(data));
}

}  // namespace
}  // namespace vellumor::e2e
