/*
 * Checks the table that turns key codes into evdev codes and back. One test holds the table
 * against known X11 keycodes, so that a wrong entry shows up even if both directions agree on it.
 * The other needs no expected values: it asks that the named keys have a position and that each
 * translated code leads back to itself. Both lookups give an optional, empty where the table has
 * no entry.
 */
#include "app/platform/KeyPositions.h"

#include <gtest/gtest.h>

#include <array>

namespace vellumor::platform {
namespace {

TEST(KeyPositions, MapsKeyCodesToTheKeycodesOfAStandardX11Keymap) {
    // X11 keycodes of the evdev keymap (xmodmap -pke on any PC keyboard) for the key in
    // the same place.
    struct Case {
        std::uint32_t keyCode, x11Keycode;
        const char* key;
    };
    const std::array cases{
        Case{0, 38, "A"},          Case{9, 55, "V"},         Case{12, 24, "Q"},
        Case{6, 52, "Z"},          Case{18, 10, "1"},        Case{29, 19, "0"},
        Case{27, 20, "minus"},     Case{50, 49, "grave"},    Case{42, 51, "backslash"},
        Case{36, 36, "Return"},    Case{48, 23, "Tab"},      Case{49, 65, "space"},
        Case{51, 22, "BackSpace"}, Case{53, 9, "Escape"},    Case{117, 119, "Delete"},
        Case{122, 67, "F1"},       Case{111, 96, "F12"},     Case{105, 191, "F13"},
        Case{90, 198, "F20"},      Case{115, 110, "Home"},   Case{119, 115, "End"},
        Case{116, 112, "Prior"},   Case{121, 117, "Next"},   Case{123, 113, "Left"},
        Case{124, 114, "Right"},   Case{125, 116, "Down"},   Case{126, 111, "Up"},
        Case{76, 104, "KP_Enter"}, Case{82, 90, "KP_0"},     Case{55, 133, "Super_L"},
    };
    for (const auto& c : cases) {
        auto evdev = KeyPositions::evdevCode(c.keyCode);
        // Stops the test here when the code has no entry, since the next lines read the optional's
        // value.
        ASSERT_TRUE(evdev) << c.key;
        // For A, evdev has 30 and X11 has 38, so the offset has to be 8.
        EXPECT_EQ(*evdev + KeyPositions::x11KeycodeOffset, c.x11Keycode) << c.key;
        EXPECT_EQ(KeyPositions::keyCode(*evdev), c.keyCode) << c.key;
    }
}

TEST(KeyPositions, EveryNamedKeyHasAPositionAndTheTableIsOneToOne) {
    // The keys a shortcut may use: letters, digits, punctuation, the named keys, F1 to F20.
    const std::array<std::uint32_t, 81> named{
        0,  11, 8,  2,  14, 3,  5,   4,   34,  38,  40,  37,  46,  45,  31,  35,  12,
        15, 1,  17, 32, 9,  13, 7,   16,  6,   29,  18,  19,  20,  21,  23,  22,  26,
        28, 25, 27, 24, 33, 30, 41,  39,  42,  43,  47,  44,  50,  36,  48,  49,  51,
        117, 53, 123, 124, 125, 126, 115, 119, 116, 121, 122, 120, 99, 118, 96, 97, 98,
        100, 101, 109, 103, 111, 105, 107, 113, 106, 64, 79, 80, 90};
    for (auto code : named) EXPECT_TRUE(KeyPositions::evdevCode(code)) << code;
    // Goes beyond the named keys. If two codes shared an evdev code, the way back could give just
    // one of them, and the other would fail here.
    for (std::uint32_t code = 0; code < 128; ++code) {
        if (auto evdev = KeyPositions::evdevCode(code)) {
            EXPECT_EQ(KeyPositions::keyCode(*evdev), code);
        }
    }
    EXPECT_EQ(KeyPositions::evdevCode(52), std::nullopt);   // no key has this code
    EXPECT_EQ(KeyPositions::keyCode(0), std::nullopt);      // evdev's "reserved"
}

}  // namespace
}  // namespace vellumor::platform
