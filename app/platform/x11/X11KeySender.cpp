#include "app/platform/x11/X11KeySender.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <optional>
#include <vector>

#include "app/platform/KeyPositions.h"
#include "core/Hotkey.h"

namespace vellumor::platform {
namespace {

// Every key that types the keysym without modifiers in the layout (group) in use now.
std::vector<::KeyCode> keysTyping(Display* display, KeySym keysym) {
    std::vector<::KeyCode> keys;
    XkbStateRec state{};
    if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return keys;
    int minimum = 0, maximum = 0;
    XDisplayKeycodes(display, &minimum, &maximum);
    for (int code = minimum; code <= maximum; ++code)
        if (XkbKeycodeToKeysym(display, static_cast<::KeyCode>(code), state.group, 0) == keysym)
            keys.push_back(static_cast<::KeyCode>(code));
    return keys;
}

// The key that types "v" without modifiers in the layout in use now.
std::optional<::KeyCode> keyTypingV(Display* display) {
    const auto keys = keysTyping(display, XK_v);
    if (keys.empty()) return std::nullopt;
    return keys.front();
}

// Latin-1 characters are their own keysyms; the rest of Unicode is offset by 0x01000000.
KeySym keysymOf(char32_t character) {
    if ((character >= 0x20 && character <= 0x7e) || (character >= 0xa0 && character <= 0xff)) return character;
    return 0x01000000 | character;
}

// The user may still hold the modifiers of the shortcut that opened the panel; the
// application would then see Super+Shift+Ctrl+V and not paste.
void releaseHeldModifiers(Display* display) {
    char pressed[32];
    XQueryKeymap(display, pressed);
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map) return;
    for (int i = 0; i < 8 * map->max_keypermod; ++i) {
        ::KeyCode code = map->modifiermap[i];
        if (code != 0 && (pressed[code / 8] & (1 << (code % 8))))
            XTestFakeKeyEvent(display, code, False, CurrentTime);
    }
    XFreeModifiermap(map);
}

}  // namespace

X11KeySender::X11KeySender() : display_(XOpenDisplay(nullptr)) {}

X11KeySender::~X11KeySender() {
    if (display_) XCloseDisplay(display_);
}

bool X11KeySender::isTrusted() {
    int event = 0, error = 0, major = 0, minor = 0;
    return display_ && XTestQueryExtension(display_, &event, &error, &major, &minor);
}

std::optional<std::uint32_t> X11KeySender::keyCode(char32_t character) {
    if (!display_) return std::nullopt;
    std::optional<std::uint32_t> lowest;
    for (::KeyCode key : keysTyping(display_, keysymOf(character))) {
        const auto code = KeyPositions::keyCode(key - KeyPositions::x11KeycodeOffset);
        if (code && (!lowest || *code < *lowest)) lowest = code;
    }
    return lowest;
}

void X11KeySender::sendPaste(PasteShortcut shortcut) {
    if (!isTrusted()) return;
    ::KeyCode v = keyTypingV(display_).value_or(
        static_cast<::KeyCode>(*KeyPositions::evdevCode(vellumor::KeyCode::v) + KeyPositions::x11KeycodeOffset));
    ::KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    ::KeyCode shift = shortcut == PasteShortcut::controlShiftV ? XKeysymToKeycode(display_, XK_Shift_L) : 0;
    if (control == 0 || (shortcut == PasteShortcut::controlShiftV && shift == 0)) return;
    releaseHeldModifiers(display_);
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shift, True, CurrentTime);
    XTestFakeKeyEvent(display_, v, True, CurrentTime);
    XTestFakeKeyEvent(display_, v, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_, shift, False, CurrentTime);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    XSync(display_, False);
}

}  // namespace vellumor::platform
