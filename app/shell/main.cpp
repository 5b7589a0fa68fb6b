// Vellumor: a clipboard history in the tray of an X11 or Wayland desktop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/model/Identity.h"
#include "app/panel/PanelController.h"
#include "app/platform/Desktop.h"
#include "app/screenshots/ScreenshotRenderer.h"
#include "app/settings/SettingsWindows.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/EditShortcuts.h"
#include "app/shell/UnsupportedDesktop.h"
#include "app/shell/WindowPresenter.h"
#include "core/Store.h"

int main(int argc, char** argv) {
    using namespace vellumor;
    constexpr Platform wording = Platform::linuxDesktop;  // the words, key names and default lists it uses
    // The documentation pictures need no display, tray or clipboard.
    if (ScreenshotRenderer::isRequested(QStringList(argv, argv + argc))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Its standard error carries its own messages and nothing else.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QApplication application(argc, argv);
        return ScreenshotRenderer::run(QApplication::arguments(), wording);
    }
    // The offscreen platform (tests) has no desktop to look at.
    if (qgetenv("QT_QPA_PLATFORM") != "offscreen") {
        switch (platform::detectDesktop()) {
        case platform::Desktop::wayland:
            // Our own connection does the desktop side; Qt picks its platform for the windows.
            platform::useWaylandBackend();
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

    QApplication application(argc, argv);
    QApplication::setApplicationName(Identity::applicationName);
    QApplication::setDesktopFileName(Identity::applicationID);
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<PanelController> panel;
    AppDelegate delegate(wording, [&panel](AppDelegate& app) {
        ShellWindows windows;
        panel = std::make_unique<PanelController>(*app.model(), *app.monitor(), app.pasteboard(), app.applications(),
                                                  app.keySender());
        panel->onOpenSettings = [&app] { ShellWindows::call(app.windows().showSettings); };
        windows.togglePanel = [&panel] { panel->toggle(); };
        windows.showPanel = [&panel] { panel->show(); };
        EditShortcuts::exclude(panel->prepareWindow());
        SettingsWindows::install(app, windows);
        return windows;
    });
    if (!delegate.launch(QApplication::arguments())) return 0;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, [&] { delegate.willTerminate(); });
    const int status = application.exec();
    WindowPresenter::shared().reset();  // the settings and welcome windows, before the model
    panel.reset();  // before the model it shows
    return status;
}
