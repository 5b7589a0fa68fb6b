// Gives memory that the allocator holds after frees back to the system. glibc keeps freed
// pages in its arenas; after a large drop (the load's parse buffers, a save's copy of the
// history, the panel's widgets) that stays counted against the program until trimmed.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumor {

inline void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vellumor
