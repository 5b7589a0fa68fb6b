// Gives memory that the allocator holds after frees back to the system. glibc keeps freed
// pages in its arenas; after a large drop (the load's parse buffers, a save's copy of the
// history, the panel's widgets) that stays counted against the program until trimmed.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vellumor {

// Large blocks (a document being read or saved, a picture) get pages of their own, which
// go back to the system the moment they are freed. glibc otherwise raises that size after
// each such block is freed, and later ones of that size stay with it once freed.
inline void mapLargeBlocksApart() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
#endif
}

inline void returnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace vellumor
