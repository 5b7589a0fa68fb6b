#include "app/model/WaitingCopies.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Privacy.h"

namespace vellumor {
namespace {

const Date t0 = std::chrono::sys_days{std::chrono::year{2026} / 1 / 4};

ClipboardSnapshot textCopy(std::string text, std::size_t sideBytes = 0) {
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.utf8-plain-text", "public.html"};
    snapshot.string = std::move(text);
    if (sideBytes > 0) snapshot.html = std::vector<std::uint8_t>(sideBytes, 'h');
    return snapshot;
}

std::vector<std::string> texts(std::vector<WaitingCopies::Copy> copies) {
    std::vector<std::string> out;
    for (const auto& copy : copies) out.push_back(copy.snapshot.string.value_or(""));
    return out;
}

// A clipboard that keeps changing while a long history loads: what is held stays bounded,
// in number and in bytes, and the newest copies are the ones held.
TEST(WaitingCopies, PastEitherBoundTheOldestCopiesGo) {
    const AppSettings settings;
    struct Case {
        const char* name;
        std::size_t copies;
        std::size_t sideBytes;
    } cases[] = {
        {"many small copies", 1000, 0},
        {"copies with large side data", 100, static_cast<std::size_t>(Limits::maxRichBytes)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingCopies waiting;
        for (std::size_t i = 0; i < c.copies; ++i) {
            waiting.add(textCopy("copy " + std::to_string(i), c.sideBytes), t0 + std::chrono::seconds(i), settings);
            ASSERT_LE(waiting.count(), WaitingCopies::maxCopies);
            ASSERT_LE(waiting.bytes(), WaitingCopies::maxBytes);
        }
        const std::size_t held = waiting.count();
        const auto taken = waiting.take();
        ASSERT_EQ(taken.size(), held);
        for (std::size_t i = 0; i < held; ++i) {
            EXPECT_EQ(taken[i].snapshot.string, "copy " + std::to_string(c.copies - held + i));
            EXPECT_EQ(taken[i].at, t0 + std::chrono::seconds(c.copies - held + i));
        }
        EXPECT_EQ(waiting.count(), 0u);
        EXPECT_EQ(waiting.bytes(), 0u);
    }
}

// Only what recording can use is held: a text over its limit, or a concealed copy, not at
// all; side data over its limit not.
TEST(WaitingCopies, HoldsOnlyWhatRecordingCanUse) {
    const AppSettings settings;
    WaitingCopies waiting;
    waiting.add(textCopy(std::string(64 << 20, 'a')), t0, settings);
    ClipboardSnapshot concealed = textCopy("hunter2");
    concealed.types.push_back(std::string(PasteboardMarkers::concealed));
    waiting.add(concealed, t0, settings);
    EXPECT_EQ(waiting.count(), 0u);
    EXPECT_EQ(waiting.bytes(), 0u);

    waiting.add(textCopy("kept", static_cast<std::size_t>(Limits::maxRichBytes) + 1), t0, settings);
    EXPECT_LT(waiting.bytes(), std::size_t{4096});
    const auto taken = waiting.take();
    EXPECT_EQ(texts(taken), std::vector<std::string>{"kept"});
    EXPECT_FALSE(taken.front().snapshot.html);
}

}  // namespace
}  // namespace vellumor
