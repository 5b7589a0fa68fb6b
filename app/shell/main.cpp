// Vellumor: a clipboard history in the tray of an X11 desktop.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/model/Identity.h"
#include "app/panel/PanelController.h"
#include "app/screenshots/ScreenshotRenderer.h"
#include "app/settings/SettingsWindows.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/EditShortcuts.h"
#include "app/shell/WindowPresenter.h"

int main(int argc, char** argv) {
    using namespace vellumor;
    // The documentation pictures need no display, tray or clipboard.
    if (ScreenshotRenderer::isRequested(QStringList(argv, argv + argc))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // Its standard error carries its own messages and nothing else.
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
        QApplication application(argc, argv);
        return ScreenshotRenderer::run(QApplication::arguments());
    }
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform) {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) {
            std::fputs("Vellumor needs an X11 desktop: DISPLAY is not set.\n", stderr);
            return 1;
        }
        // The desktop side speaks X11, also under Xwayland.
        qputenv("QT_QPA_PLATFORM", "xcb");
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(Identity::applicationName);
    QApplication::setDesktopFileName(Identity::applicationID);
    QApplication::setQuitOnLastWindowClosed(false);

    std::unique_ptr<PanelController> panel;
    AppDelegate delegate([&panel](AppDelegate& app) {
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
