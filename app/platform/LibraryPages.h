// The pages of the code and read-only data of the program and its libraries. Drawing a
// window brings many of them in (Qt's widgets, ICU, HarfBuzz, FreeType, the image
// plugins), and they stay counted against the program long after the window has gone.
#pragma once

#include <cstdint>

namespace vellumor::platform::LibraryPages {

// Lets go of this process's hold on those pages. They stay in the system's file cache, so
// what runs again is mapped back from there, not read from the disk. Returns how many
// bytes were let go of.
std::uint64_t release();

}  // namespace vellumor::platform::LibraryPages
