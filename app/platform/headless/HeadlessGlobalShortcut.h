// A global shortcut without a desktop: tests press it, mark combinations as taken, or
// make it a desktop that lets no application hold one.
#pragma once

#include <optional>
#include <vector>

#include "app/platform/GlobalShortcut.h"

namespace vellumor::platform {

class HeadlessGlobalShortcut final : public GlobalShortcut {
public:
    bool registerHotkey(const Hotkey& hotkey) override {
        registered_.reset();
        if (!available) return false;
        for (const auto& other : taken)
            if (other == hotkey) return false;
        registered_ = hotkey;
        return true;
    }
    void unregister() override { registered_.reset(); }
    void setOnPress(std::function<void()> onPress) override { onPress_ = std::move(onPress); }
    bool isAvailable() const override { return available; }

    // Presses a combination as the user would; only the registered one reaches onPress.
    void press(const Hotkey& hotkey) {
        if (registered_ == hotkey && onPress_) onPress_();
    }
    const std::optional<Hotkey>& registered() const { return registered_; }

    std::vector<Hotkey> taken;  // held by "another application"
    bool available = true;

private:
    std::optional<Hotkey> registered_;
    std::function<void()> onPress_;
};

}  // namespace vellumor::platform
