#include "core/HugePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace vellumor {

namespace {

constexpr std::uintptr_t hugePage = std::uintptr_t{2} << 20;

// The allocator maps a buffer of this size or more on its own, so the advice cannot reach
// memory that other allocations share.
constexpr std::size_t smallestAdvised = std::size_t{32} << 20;

}  // namespace

void adviseHugePages(const void* start, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (start == nullptr || bytes < smallestAdvised) return;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const std::uintptr_t first = (begin + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t end = (begin + bytes) & ~(hugePage - 1);
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)bytes;
#endif
}

}  // namespace vellumor
