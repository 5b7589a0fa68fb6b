// The application: everything the program does but the commands that ask a running copy
// (app/shell/main.cpp loads it for the rest).
#include <QApplication>
#include <QTimer>
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "app/model/Identity.h"
#include "app/model/PasteQueue.h"
#include "app/panel/PanelController.h"
#include "app/panel/Toast.h"
#include "app/platform/Desktop.h"
#include "app/platform/RuntimeDirectory.h"
#include "app/platform/SingleInstance.h"
#include "app/screenshots/ScreenshotRenderer.h"
#include "app/settings/AboutSettings.h"
#include "app/settings/SettingsWindows.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CommandLine.h"
#include "app/shell/EditShortcuts.h"
#include "app/shell/GnomeExtensionSetup.h"
#include "app/shell/UnsupportedDesktop.h"
#include "app/shell/WindowPresenter.h"
#include "core/Store.h"

namespace {

// What --help and --version print; a write that fails (a full disk, a closed pipe) is an
// error, as it is for any command-line program.
int print(const std::string& text) {
    if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
        std::perror("vellumor: cannot write the output");
        return 1;
    }
    return 0;
}

// --count: asks the running copy through its socket, and needs no display.
int printCount(int argc, char** argv) {
    using namespace vellumor;
    QCoreApplication application(argc, argv);
    using Outcome = platform::SingleInstance::CountAnswer::Outcome;
    platform::SingleInstance::CountAnswer answer{Outcome::noRunningCopy};
    try {
        answer = platform::SingleInstance::askCount(platform::RuntimeDirectory::path(), Identity::applicationID);
    } catch (const std::system_error&) {
        // Without its private folder no copy can be running.
    }
    switch (answer.outcome) {
    case Outcome::answered: return print(CommandLine::countLine(answer.count));
    case Outcome::noRunningCopy: std::fputs(CommandLine::noRunningCopy().c_str(), stderr); break;
    case Outcome::noAnswer: std::fputs(CommandLine::noAnswer().c_str(), stderr); break;
    }
    return CommandLine::noRunningCopyExitCode;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int vellumorApplicationMain(int argc, char** argv) {
    using namespace vellumor;
    // Read before anything starts: the answers below need no display and must not reach
    // a copy that already runs.
    const CommandLine::Command command = CommandLine::parse(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<CommandLine::UsageError>(&command)) {
        std::fputs(CommandLine::describe(*error).c_str(), stderr);
        return CommandLine::usageExitCode;
    }
    if (std::holds_alternative<CommandLine::ShowHelp>(command)) return print(CommandLine::help());
    if (std::holds_alternative<CommandLine::ShowVersion>(command))
        return print(CommandLine::versionLine(AboutInfo::buildVersion()));
    if (std::holds_alternative<CommandLine::AskCount>(command)) return printCount(argc, argv);

    constexpr Platform wording = Platform::linuxDesktop;  // the words, key names and default lists it uses
    // The documentation pictures need no display, tray or clipboard.
    if (const auto* screenshots = std::get_if<CommandLine::RenderScreenshots>(&command)) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Its standard error carries its own messages and nothing else.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QApplication application(argc, argv);
        QStringList arguments{QStringLiteral("--render-screenshots")};
        if (screenshots->folder)
            arguments << QString::fromLocal8Bit(screenshots->folder->c_str()) << QStringLiteral("--language")
                      << (screenshots->language == AppLanguage::nl ? QStringLiteral("nl") : QStringLiteral("en"));
        return ScreenshotRenderer::run(arguments, wording);
    }
    bool onGnome = false;
    // The offscreen platform (tests) has no desktop to look at.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        switch (platform::detectDesktop()) {
        case platform::Desktop::wayland:
            // Our own connection does the desktop side; Qt picks its platform for the windows.
            platform::useWaylandBackend();
            break;
        case platform::Desktop::gnome:
            // Our GNOME Shell extension does the desktop side; Qt's Wayland platform the windows.
            platform::useGnomeBackend();
            onGnome = true;
            break;
        case platform::Desktop::x11:
            if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "xcb");
            break;
        case platform::Desktop::waylandWithoutClipboard: {
            QApplication application(argc, argv);
            QApplication::setDesktopFileName(Identity::applicationID);
            return UnsupportedDesktop::tell(Strings{currentAppLanguage(), wording},
                                            Store::defaultDirectory(Store::processEnvironment()));
        }
        case platform::Desktop::none:
            std::fputs("Vellumor needs a desktop session: neither WAYLAND_DISPLAY nor DISPLAY is set.\n", stderr);
            return 1;
        }
    }

    // The lock that keeps one copy running, and its socket, need a folder no one else controls.
    try {
        (void)platform::RuntimeDirectory::path();
    } catch (const std::system_error& error) {
        std::fprintf(stderr, "Vellumor cannot start: it has no private folder for its runtime files (%s).\n",
                     error.what());
        return 1;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(Identity::applicationName);
    QApplication::setDesktopFileName(Identity::applicationID);
    QApplication::setQuitOnLastWindowClosed(false);
    if (onGnome && !GnomeExtensionSetup::ready(Strings{currentAppLanguage(), wording},
                                               Store::defaultDirectory(Store::processEnvironment())))
        return 1;

    std::unique_ptr<PanelController> panel;
    AppDelegate delegate(wording, [&panel](AppDelegate& app) {
        ShellWindows windows;
        panel = std::make_unique<PanelController>(*app.model(), *app.monitor(), app.pasteboard(), app.applications(),
                                                  app.keySender());
        panel->onOpenSettings = [&app] { ShellWindows::call(app.windows().showSettings); };
        panel->setPasteQueue(app.pasteQueue());
        app.pasteQueue()->onNotice = [](const std::string& text) { Toast::show(QString::fromStdString(text)); };
        panel->offerGearItems = [&app](QMenu& menu, const std::function<void()>& before) {
            return app.offerGearItems(menu, before);
        };
        // The panel keeps its own keys, whenever its window is made.
        const auto prepared = [&panel]() -> PanelController& {
            EditShortcuts::exclude(panel->prepareWindow());
            return *panel;
        };
        // Its window is made when it is first shown: not at start, and not later on the
        // main thread while copies may be arriving, nor held in memory unused.
        windows.togglePanel = [prepared] { prepared().toggle(); };
        windows.showPanel = [prepared] { prepared().show(); };
        SettingsWindows::install(app, windows);
        return windows;
    });
    if (!delegate.launch(QApplication::arguments())) return 0;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, [&] { delegate.willTerminate(); });
    // An extension that refused this copy is told of once it is the copy that runs; the
    // program then ends as on Quit.
    if (onGnome && !GnomeExtensionSetup::accepted(Strings{currentAppLanguage(), wording},
                                                  Store::defaultDirectory(Store::processEnvironment())))
        QTimer::singleShot(0, &application, [] { QCoreApplication::exit(1); });
    const int status = application.exec();
    WindowPresenter::shared().reset();  // the settings and welcome windows, before the model
    panel.reset();  // before the model it shows
    return status;
}
