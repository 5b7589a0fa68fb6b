#pragma once

#include <cstddef>

namespace vellumor {

// Asks the kernel to back the whole 2 MiB pages inside a freshly allocated buffer of many
// megabytes with huge pages, so that filling it takes one page fault per 2 MiB instead of
// one per 4 KiB: a large history is read, parsed and written into buffers of tens of
// megabytes, and in a virtual machine each small fault costs microseconds. Smaller
// buffers are left alone: they share their pages with other allocations. Only advice:
// where the kernel does not follow it, nothing changes.
void adviseHugePages(const void* start, std::size_t bytes);

}  // namespace vellumor
