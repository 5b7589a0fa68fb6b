/*
 * Checks which parts of a buffer get marked for huge pages, by asking the Linux kernel instead of
 * trusting a return value. Each test maps its own memory, advises a buffer inside it and looks up
 * single addresses in /proc/self/smaps. That works because advice for part of a mapping splits it,
 * so each side has its own flags.
 */
#include "core/HugePages.h"

#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace vellumor;

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;
constexpr std::uintptr_t hugePage = 2 * MiB;

// Whether the mapping that holds `address` is marked for huge pages ("hg" in its flags).
bool markedHuge(const void* address) {
    const auto wanted = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t start = 0, end = 0;
        char dash = 0;
        std::istringstream head(line);
        // A line that starts a mapping begins with two hexadecimal addresses joined by a dash. The
        // lines after it describe that mapping until the next such line.
        if (head >> std::hex >> start >> dash >> end && dash == '-') {
            inside = start <= wanted && wanted < end;
            continue;
        }
        // The added space lets " hg " match as a whole word even at the end of the line.
        if (inside && line.rfind("VmFlags:", 0) == 0) return (line + " ").find(" hg ") != std::string::npos;
    }
    return false;
}

struct Mapping {
    explicit Mapping(std::size_t bytes) : bytes(bytes) {
        data = static_cast<char*>(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    }
    ~Mapping() {
        if (data != MAP_FAILED) ::munmap(data, bytes);
    }
    std::size_t bytes;
    char* data;
};

// Adding one less than the page size and clearing the low bits works because the size is a power
// of two. An address already on a boundary stays.
char* alignUp(char* address) {
    return reinterpret_cast<char*>((reinterpret_cast<std::uintptr_t>(address) + hugePage - 1) & ~(hugePage - 1));
}

}  // namespace

TEST(HugePages, OnlyTheWholeHugePagesInsideALargeBufferAreAdvised) {
    if (!std::filesystem::exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "this kernel has no transparent huge pages";
    Mapping mapping(80 * MiB);
    ASSERT_NE(mapping.data, MAP_FAILED);
    // A buffer that neither starts nor ends on a huge page.
    char* const buffer = alignUp(mapping.data) + 4096 + 100;
    const std::size_t bytes = 64 * MiB;
    adviseHugePages(buffer, bytes);

    char* const firstWhole = alignUp(buffer);
    // The buffer starts 4196 bytes past a boundary, so of its 64 MiB the remainder after
    // firstWhole is 62 MiB and 4196 bytes, which holds 31 whole pages.
    char* const afterLastWhole = firstWhole + (bytes - std::size_t(firstWhole - buffer)) / hugePage * hugePage;
    EXPECT_FALSE(markedHuge(buffer)) << "the part before the first whole page";
    EXPECT_FALSE(markedHuge(mapping.data)) << "memory before the buffer";
    EXPECT_TRUE(markedHuge(firstWhole));
    EXPECT_TRUE(markedHuge(afterLastWhole - 1));
    EXPECT_FALSE(markedHuge(afterLastWhole)) << "the part after the last whole page";
    EXPECT_FALSE(markedHuge(buffer + bytes)) << "memory after the buffer";
}

TEST(HugePages, SmallOrMissingBuffersAreLeftAlone) {
    Mapping mapping(40 * MiB);
    ASSERT_NE(mapping.data, MAP_FAILED);
    char* const buffer = alignUp(mapping.data);
    // The buffer is aligned, so its size alone is the reason to leave it.
    adviseHugePages(buffer, 16 * MiB);  // shares its pages with other allocations
    EXPECT_FALSE(markedHuge(buffer));
    EXPECT_FALSE(markedHuge(buffer + 8 * MiB));
    adviseHugePages(nullptr, 64 * MiB);
    adviseHugePages(buffer, 0);
}
