// A global shortcut on GNOME: our GNOME Shell extension holds it for us under a name of
// its own (one per action), and takes it again whenever the bridge is connected anew (a
// restarted shell holds nothing of ours).
#pragma once

#include <QMetaObject>
#include <QString>
#include <optional>
#include <string>

#include "app/platform/GlobalShortcut.h"
#include "app/platform/gnome/GnomeBridge.h"

namespace vellumor::platform {

class GnomeGlobalShortcut final : public GlobalShortcut {
public:
    // The names the extension holds the shortcuts under.
    static constexpr char panelName[] = "toggle-panel";
    static constexpr char pasteNextName[] = "paste-next";

    GnomeGlobalShortcut(GnomeBridge& bridge, QString name);
    ~GnomeGlobalShortcut() override;
    GnomeGlobalShortcut(const GnomeGlobalShortcut&) = delete;
    GnomeGlobalShortcut& operator=(const GnomeGlobalShortcut&) = delete;

    bool registerHotkey(const Hotkey& hotkey) override;
    void unregister() override;
    void setOnPress(std::function<void()> onPress) override;
    // Whether a modifier is still down, as the shell sees the keyboard: the shell tells
    // no client which keys are pressed, and a paste typed meanwhile would carry them.
    bool isHeld() const override;

private:
    bool hold(const std::string& accelerator);

    GnomeBridge& bridge_;
    const QString name_;
    std::optional<std::string> held_;
    QMetaObject::Connection reconnected_;
};

}  // namespace vellumor::platform
