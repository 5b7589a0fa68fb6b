/*
 * Builds the running program in one pass and then routes what happens to it: tray menu choices,
 * the two shortcuts, requests from later starts and socket commands end up at the windows, the
 * paste queue or the model. launch comes first, since the menu actions and shortcut setup
 * dereference objects it creates. Objects receive references or raw pointers to ones built
 * earlier, so the building order matters as much as the member order in the header. The end runs
 * through willTerminate, which copes with a launch that stopped early.
 */
#include "app/shell/AppDelegate.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>

#include "app/model/AppModel.h"
#include "app/model/ClipboardMonitor.h"
#include "app/model/CommandProtocol.h"
#include "app/model/CommandServer.h"
#include "app/model/HotkeyCenter.h"
#include "app/model/Identity.h"
#include "app/model/MouseSelectionMonitor.h"
#include "app/model/PasteQueue.h"
#include "app/platform/LoginItem.h"
#include "app/platform/RuntimeDirectory.h"
#include "app/platform/SingleInstance.h"
#include "app/platform/TerminationSignal.h"
#include "app/shell/EditShortcuts.h"
#include "app/shell/StatusItem.h"
#include "app/shell/TrayNotice.h"
#include "core/Hotkey.h"

namespace vellumor {

AppDelegate::AppDelegate(Platform wording, WindowsFactory makeWindows, QObject* parent)
    : QObject(parent), platform_(wording), makeWindows_(std::move(makeWindows)) {}

// Defined here, where the types the header merely forward-declares are complete, as unique_ptr
// needs to delete them. Members go in reverse declaration order, so the tray icon leaves before
// the queue its callback points to.
AppDelegate::~AppDelegate() = default;

bool AppDelegate::launch(const QStringList& arguments) {
    singleInstance_ =
        std::make_unique<platform::SingleInstance>(platform::RuntimeDirectory::path(), Identity::applicationID);
    const bool toggle = arguments.contains(QStringLiteral("--toggle-panel"));
    using Request = platform::SingleInstance::Request;
    // With both flags, --toggle-panel wins; with neither, as for --show-panel alone, the running
    // copy gets a reopen request.
    const Request request = toggle ? Request::toggle
                            : arguments.contains(QStringLiteral("--paste-next")) ? Request::pasteNext
                                                                                 : Request::reopen;
    if (!singleInstance_->acquire(request)) return false;

    // A signal can arrive before the model exists; willTerminate therefore tests its pointers.
    termSource_ = std::make_unique<platform::TerminationSignal>([this] { terminate(); });

    pasteboard_ = platform::makeWatchedPasteboard();
    applications_ = platform::makeApplications();
    keySender_ = platform::makeKeySender();

    Store store(Store::defaultDirectory(Store::processEnvironment()));
    AppModel::Services services;
    // A raw pointer is enough: keySender_ is declared before model_ and so is destroyed after it.
    // The same holds for the pasteboard captured below.
    services.accessibilityTrusted = [keys = keySender_.get()] { return keys->isTrusted(); };
    services.writeClipboard = [pasteboard = pasteboard_.get()](const std::vector<platform::PasteboardItem>& items) {
        pasteboard->write(items);
    };
    TextRecognitionQueue::Reader reader = TextRecognitionQueue::readerProcess(
        TextReaderProcess::reading(TextRecognition::languagesFor(currentAppLanguage())));
    services.readText = std::move(reader.read);
    services.letGoOfReading = std::move(reader.letGo);
    services.loginItem = std::make_shared<platform::LoginItem>(
        QCoreApplication::applicationFilePath().toStdString(), platform::LoginItem::defaultFolder());
    // Ready first: the history is read on a worker and taken in when it is there.
    model_ = std::make_unique<AppModel>(std::move(store), Strings{currentAppLanguage(), platform_}, AppModel::systemClock, false,
                                        std::move(services), AppModel::HistoryLoading::inBackground);

    monitor_ = std::make_unique<ClipboardMonitor>(*model_, *pasteboard_, *applications_);
    pasteQueue_ = std::make_unique<PasteQueue>(
        *model_, PasteQueue::Desktop{*pasteboard_, *applications_, *keySender_, *monitor_});
    mouseSelection_ = std::make_unique<MouseSelectionMonitor>(*model_, *applications_,
                                                              [] { return platform::makeWatchedMouseSelection(); });
    // The factory reads the model, monitor and paste queue through this delegate and dereferences
    // them, so they must exist by now. The tray icon does not yet, which is why offerGearItems can
    // answer false.
    windows_ = makeWindows_(*this);
    singleInstance_->setOnReopen([this] { ShellWindows::call(windows_.showPanel); });
    // The count of a history still loading is not known before it is there.
    singleInstance_->setOnCount([this] {
        model_->waitForHistory();
        return model_->items().size();
    });
    // A later start with --toggle-panel is how a compositor's key binding presses the shortcut.
    singleInstance_->setOnToggle([] {
        // Looked up at the time of the request, because registerHotkey fills onPress further down;
        // until then a toggle does nothing.
        if (auto& onPress = HotkeyCenter::shared().onPress) onPress();
    });
    // And --paste-next the "Paste next" shortcut; a copy that starts with it has nothing queued.
    singleInstance_->setOnPasteNext([] {
        if (auto& onPress = HotkeyCenter::pasteNext().onPress) onPress();
    });
    // `vellumor list`, `get` and the rest; without the socket only they are missing.
    commandServer_ = std::make_unique<CommandServer>(
        *model_, CommandServer::Desktop{*pasteboard_, *applications_, *keySender_, *monitor_});
    commandServer_->listen(platform::RuntimeDirectory::path() / CommandProtocol::socketName(Identity::applicationID));
    EditShortcuts::install();

    statusItem_ = std::make_unique<StatusItem>(
        *model_, [this](StatusMenu::Action action) { perform(action); },
        [queue = pasteQueue_.get()] { return queue->isCollecting(); });
    connect(pasteQueue_.get(), &PasteQueue::changed, this, &AppDelegate::updateStatusIcon);
    // The zero timer delays the redraw until control is back in the event loop, after the code
    // that changed the setting has finished.
    connect(model_.get(), &AppModel::settingsChanged, this, [this] {
        QTimer::singleShot(0, this, &AppDelegate::updateStatusIcon);
    });

    registerHotkey();
    monitor_->start();
    mouseSelection_->start();
    QTimer::singleShot(TrayNotice::hostGrace, this, [this] {
        if (!TrayNotice::hostAvailable())
            TrayNotice::tellOnce(model_->strings(), displayString(model_->settings().hotkey, model_->strings().platform),
                                 model_->store().directory);
    });

    // A first start with --toggle-panel has no panel to hide, so it shows one. Either flag skips
    // the welcome without marking it seen, leaving it for a later plain start.
    if (toggle || arguments.contains(QStringLiteral("--show-panel"))) ShellWindows::call(windows_.showPanel);
    else if (!model_->settings().hasSeenWelcome) showWelcome();
    return true;
}

void AppDelegate::registerHotkey() {
    HotkeyCenter& center = HotkeyCenter::shared();
    // The shared centre keeps onPress even after unregister, so the callback holds a guarded
    // pointer and does nothing once the delegate is gone.
    QPointer<AppDelegate> weak(this);
    center.onPress = [weak] {
        if (weak) ShellWindows::call(weak->windows_.togglePanel);
    };
    const Hotkey hotkey = model_->settings().hotkey;
    // If the chosen shortcut cannot be registered, the default is tried, unless it was the one
    // that just failed. The stored setting stays as the user left it.
    if (!center.registerHotkey(hotkey) && hotkey != Hotkey::defaultHotkey())
        center.registerHotkey(Hotkey::defaultHotkey());
    registerPasteNext();
}

void AppDelegate::registerPasteNext() {
    HotkeyCenter& center = HotkeyCenter::pasteNext();
    QPointer<PasteQueue> queue(pasteQueue_.get());
    center.onPress = [queue] {
        if (queue) queue->pasteNext();
    };
    pasteQueue_->shortcutHeld = [] { return HotkeyCenter::pasteNext().shortcut().isHeld(); };
    // Taken by another application, it is simply not there until the user picks another.
    center.registerHotkey(model_->settings().pasteNextHotkey);
}

void AppDelegate::perform(StatusMenu::Action action) {
    switch (action) {
    case StatusMenu::Action::openPanel:
        // After the menu has closed and given the pointer back.
        QTimer::singleShot(0, this, [this] { ShellWindows::call(windows_.showPanel); });
        return;
    case StatusMenu::Action::togglePause: return togglePause();
    case StatusMenu::Action::toggleCollect: return toggleCollect();
    case StatusMenu::Action::clearHistory: return ShellWindows::call(windows_.confirmClearHistory);
    case StatusMenu::Action::openSettings: return ShellWindows::call(windows_.showSettings);
    case StatusMenu::Action::quit: return terminate();
    }
}

void AppDelegate::togglePause() {
    model_->setPaused(!model_->settings().isPaused);
    updateStatusIcon();
}

void AppDelegate::toggleCollect() {
    pasteQueue_->setCollecting(!pasteQueue_->isCollecting());
    // Asked again after the change, so the notice follows the queue's actual state; switching
    // collecting off shows none.
    if (pasteQueue_->isCollecting() && pasteQueue_->onNotice)
        pasteQueue_->onNotice(std::string(model_->strings()[S::collecting]));
}

void AppDelegate::showWelcome() {
    // Marked first, so the welcome is shown once even if the user quits right away.
    model_->markWelcomeSeen();
    ShellWindows::call(windows_.showWelcome);
}

bool AppDelegate::offerGearItems(QMenu& menu, const std::function<void()>& before) {
    if (!statusItem_) return false;
    statusItem_->fillGearMenu(menu, TrayNotice::hostAvailable(), before);
    return true;
}

void AppDelegate::updateStatusIcon() {
    if (statusItem_) statusItem_->updateIcon();
}

void AppDelegate::willTerminate() {
    // terminate gets here twice: directly, then through aboutToQuit once quit is called. The
    // second pass returns at once.
    if (terminated_) return;
    terminated_ = true;
    // Polling stops before the final save, so no new copy is picked up behind it.
    if (monitor_) monitor_->stop();
    // Without a model, launch never reached the shortcuts, so there is nothing to unregister.
    if (model_) {
        HotkeyCenter::shared().unregister();
        HotkeyCenter::pasteNext().unregister();
    }
    if (!model_ || model_->isScreenshot()) return;
    // Copies made while the history was loading are in it, and saved, before the end.
    model_->waitForHistory();
    if (model_->hasPendingSave()) model_->saveNow();
    // Outside the condition, since a save begun earlier may still be writing when none is pending.
    model_->waitForSaves();
}

void AppDelegate::terminate() {
    willTerminate();
    QCoreApplication::quit();
}

}  // namespace vellumor
