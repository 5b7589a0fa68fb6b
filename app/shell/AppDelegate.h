// The process around the model: builds and wires the long-lived objects in a fixed
// order, keeps the tray icon, and shuts down so that the last change reaches the disk.
#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

#include "app/platform/Applications.h"
#include "app/platform/KeySender.h"
#include "app/platform/Pasteboard.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/StatusMenu.h"
#include "core/Platform.h"

namespace vellumor::platform {
class SingleInstance;
class TerminationSignal;
}  // namespace vellumor::platform

class QMenu;

namespace vellumor {

class AppModel;
class ClipboardMonitor;
class MouseSelectionMonitor;
class CommandServer;
class PasteQueue;
class StatusItem;

class AppDelegate final : public QObject {
public:
    // Makes the panel, settings and welcome windows once the model and the monitor exist.
    using WindowsFactory = std::function<ShellWindows(AppDelegate&)>;

    // `wording`: the platform whose words and defaults the program uses.
    AppDelegate(Platform wording, WindowsFactory makeWindows, QObject* parent = nullptr);
    ~AppDelegate() override;

    // Builds everything. False when another copy already runs: it was asked to show its
    // panel, and this process should end without touching anything.
    bool launch(const QStringList& arguments);
    // The orderly end of Quit, SIGTERM and the session's end: polling and the shortcut
    // stop, a pending save is written, and the call returns once it is on disk.
    void willTerminate();
    // willTerminate, then leaves the event loop.
    void terminate();

    void perform(StatusMenu::Action action);
    void togglePause();
    // Collect mode: while on, each copy joins the paste queue.
    void toggleCollect();
    void showWelcome();
    void updateStatusIcon();
    // Fills the panel's gear menu, `before` running before each item, and gives true; gives
    // false when there is no menu to offer.
    bool offerGearItems(QMenu& menu, const std::function<void()>& before);

    AppModel* model() { return model_.get(); }
    ClipboardMonitor* monitor() { return monitor_.get(); }
    PasteQueue* pasteQueue() { return pasteQueue_.get(); }
    MouseSelectionMonitor* mouseSelection() { return mouseSelection_.get(); }
    ShellWindows& windows() { return windows_; }
    StatusItem* statusItem() { return statusItem_.get(); }
    platform::Pasteboard& pasteboard() { return *pasteboard_; }
    platform::Applications& applications() { return *applications_; }
    platform::KeySender& keySender() { return *keySender_; }

private:
    void registerHotkey();
    void registerPasteNext();

    Platform platform_;
    WindowsFactory makeWindows_;
    std::unique_ptr<platform::SingleInstance> singleInstance_;
    std::unique_ptr<platform::TerminationSignal> termSource_;
    std::unique_ptr<platform::Pasteboard> pasteboard_;
    std::unique_ptr<platform::Applications> applications_;
    std::unique_ptr<platform::KeySender> keySender_;
    std::unique_ptr<AppModel> model_;
    std::unique_ptr<ClipboardMonitor> monitor_;
    std::unique_ptr<PasteQueue> pasteQueue_;
    std::unique_ptr<MouseSelectionMonitor> mouseSelection_;
    std::unique_ptr<CommandServer> commandServer_;  // gone before the monitor and the model it uses
    ShellWindows windows_;
    std::unique_ptr<StatusItem> statusItem_;
    bool terminated_ = false;
};

}  // namespace vellumor
