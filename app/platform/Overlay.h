// A picture above every window that takes neither the keyboard nor the pointer. A desktop
// that gives the focus to each new window (sway does) would give a notice shown as a
// window the keys the user types next: the Ctrl+V of a paste, the Tab to the next field.
#pragma once

#include <QImage>
#include <chrono>
#include <memory>

namespace vellumor::platform {

class Overlay {
public:
    virtual ~Overlay() = default;
    // Shows the picture (drawn at its device pixel ratio) centred near the bottom of the
    // screen, `bottomGap` logical pixels above its bottom edge; a second call replaces it.
    virtual void show(const QImage& picture, int bottomGap) = 0;
    virtual void hide() = 0;
    // Fades the picture shown away over `duration`, then hides it; false where the overlay
    // cannot, and the caller shows each step of the fade itself.
    virtual bool fadeOut(std::chrono::milliseconds duration) = 0;
};

// The desktop's overlay; null where our own unfocusable window serves (X11, where the
// window manager leaves a tool tip window alone, and desktops that offer no overlay). On
// GNOME our extension draws it in the shell.
std::unique_ptr<Overlay> makeOverlay();

}  // namespace vellumor::platform
