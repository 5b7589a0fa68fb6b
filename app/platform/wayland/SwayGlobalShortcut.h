// A global shortcut on sway: a key binding added at run time over IPC that starts this
// program again with --toggle-panel (or --paste-next); that start reaches the running copy
// through the single-instance channel, which then calls press().
#pragma once

#include <optional>
#include <string>

#include "app/platform/GlobalShortcut.h"
#include "app/platform/wayland/SwayBindings.h"
#include "app/platform/wayland/SwayIpc.h"

namespace vellumor::platform {

class SwayGlobalShortcut final : public GlobalShortcut {
public:
    // sway's IPC socket, the program a press starts (the running binary) and the argument
    // it starts it with.
    SwayGlobalShortcut(std::string socketPath, std::string programPath, std::string argument = toggleArgument);
    // Removes the binding: sway keeps run-time bindings after their client has quit.
    ~SwayGlobalShortcut() override;

    bool registerHotkey(const Hotkey& hotkey) override;
    void unregister() override;
    void setOnPress(std::function<void()> onPress) override;

    // A press of the binding has arrived (a later start asked for the panel).
    void press();

    // The arguments the binding starts the program with, one for each action.
    static constexpr const char* toggleArgument = "--toggle-panel";
    static constexpr const char* pasteNextArgument = "--paste-next";

private:
    bool isTaken(const SwayBindings::Combination& combination) const;

    SwayIpc ipc_;
    std::string programPath_;
    std::string argument_;
    std::optional<SwayBindings::Combination> bound_;
    std::function<void()> onPress_;
};

}  // namespace vellumor::platform
