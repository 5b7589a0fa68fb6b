// Which X modifier bits Alt, Super and Num Lock are on, read from the server's mapping.
#pragma once

#include <cstdint>

struct xcb_connection_t;

namespace vellumor::platform {

struct ModifierMasks {
    std::uint16_t alt, super, numLock;
    static ModifierMasks read(xcb_connection_t* connection);
};

}  // namespace vellumor::platform
