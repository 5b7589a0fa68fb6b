#include "app/platform/LibraryPages.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QString>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace vellumor::platform {
namespace {

// What this program's own file has in memory, read-only mappings only, in KiB.
std::uint64_t residentReadOnlyKiB() {
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    std::ifstream smaps("/proc/self/smaps");
    std::uint64_t total = 0;
    bool counting = false;
    for (std::string line; std::getline(smaps, line);) {
        if (line.find(' ') < line.find(':')) {
            const std::size_t permissions = line.find(' ') + 1;
            counting = line.ends_with(" " + self) && line.compare(permissions, 2, "r-") == 0;
        } else if (counting && line.starts_with("Rss:")) {
            total += std::stoull(line.substr(4));
        }
    }
    return total;
}

struct Shape {
    virtual ~Shape() = default;
    virtual int corners() const = 0;
};
struct Triangle final : Shape {
    int corners() const override { return 3; }
};
struct Square final : Shape {
    int corners() const override { return 4; }
};

int doubled(int value) { return 2 * value; }
int negated(int value) { return -value; }
int (*const relocatedTable[])(int) = {doubled, negated};
int writtenAtRunTime = 0;

std::unique_ptr<Shape> makeShape(int corners) {
    if (corners == 3) return std::make_unique<Triangle>();
    return std::make_unique<Square>();
}

TEST(LibraryPages, LetsGoOfCodePagesAndKeepsEveryByteTheProgramWrote) {
    writtenAtRunTime = static_cast<int>(::getpid()) | 1;
    const auto heap = std::make_unique<std::string>(100000, 'x');
    const QString text = QString::fromUtf8("über ") + QString::number(writtenAtRunTime);
    const std::uint64_t before = residentReadOnlyKiB();

    const std::uint64_t released = LibraryPages::release();

    // Measured before anything runs again: the code and constants of this program are out.
    EXPECT_LT(residentReadOnlyKiB(), before);
    EXPECT_GT(released, 0u);
    // Its data are untouched: written memory, tables and virtual calls relocated at load,
    // the heap, and Qt's code and tables mapped back as they were.
    EXPECT_EQ(writtenAtRunTime, static_cast<int>(::getpid()) | 1);
    EXPECT_EQ(relocatedTable[0](21), 42);
    EXPECT_EQ(relocatedTable[1](7), -7);
    EXPECT_EQ(makeShape(3)->corners(), 3);
    EXPECT_EQ(makeShape(4)->corners(), 4);
    EXPECT_EQ(*heap, std::string(100000, 'x'));
    EXPECT_EQ(text, QString::fromUtf8("über ") + QString::number(writtenAtRunTime));
    EXPECT_EQ(text.toUpper(), QString::fromUtf8("ÜBER ") + QString::number(writtenAtRunTime));
}

// Libraries come and go on other threads while pages are let go of: each stays whole.
TEST(LibraryPages, LibrariesLoadedAndUnloadedMeanwhileKeepWorking) {
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread loader([&] {
        while (!done) {
            void* library = ::dlopen(VELLUMOR_PAGE_PROBE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
            if (!library) {
                ++wrong;
                return;
            }
            auto* probe = reinterpret_cast<int (*)(int, int)>(::dlsym(library, "vellumorPageProbe"));
            if (!probe || probe(0, 21) != 42 || probe(1, 9) != 81) ++wrong;
            ::dlclose(library);
        }
    });
    for (int round = 0; round < 200; ++round) LibraryPages::release();
    done = true;
    loader.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vellumor::platform
