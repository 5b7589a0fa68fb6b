// The desktop family whose words, key names and default lists the program uses. The
// program chooses it once, at start; everything else is told.
#pragma once

namespace vellumor {

// `linuxDesktop`, not `linux`: GNU C++ defines `linux` as a macro.
enum class Platform { macOS, linuxDesktop };

}  // namespace vellumor
