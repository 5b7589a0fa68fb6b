// The global shortcut on GNOME: our GNOME Shell extension holds it for us, and takes it
// again whenever the bridge is connected anew (a restarted shell holds nothing of ours).
#pragma once

#include <optional>
#include <string>

#include "app/platform/GlobalShortcut.h"
#include "app/platform/gnome/GnomeBridge.h"

namespace vellumor::platform {

class GnomeGlobalShortcut final : public GlobalShortcut {
public:
    explicit GnomeGlobalShortcut(GnomeBridge& bridge);
    ~GnomeGlobalShortcut() override;

    bool registerHotkey(const Hotkey& hotkey) override;
    void unregister() override;
    void setOnPress(std::function<void()> onPress) override;

private:
    bool hold(const std::string& accelerator);

    GnomeBridge& bridge_;
    std::optional<std::string> held_;
};

}  // namespace vellumor::platform
