// The shortcut on a Wayland desktop that offers applications no way to hold one: the
// user binds `vellumor --toggle-panel` in the desktop's own settings instead.
#pragma once

#include "app/platform/GlobalShortcut.h"

namespace vellumor::platform {

class UnavailableGlobalShortcut final : public GlobalShortcut {
public:
    bool registerHotkey(const Hotkey&) override { return false; }
    void unregister() override {}
    void setOnPress(std::function<void()>) override {}
    bool isAvailable() const override { return false; }
};

}  // namespace vellumor::platform
