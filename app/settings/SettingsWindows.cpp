/*
 * Opens the settings and welcome windows through WindowPresenter, under an id for each, and hands
 * the shell callbacks that do so. The presenter gets a function that builds the view, and the
 * widget it returns is cast back to that view's type.
 */
#include "app/settings/SettingsWindows.h"

#include "app/model/AppModel.h"
#include "app/settings/ClearHistory.h"
#include "app/settings/SettingsLook.h"
#include "app/settings/SettingsView.h"
#include "app/settings/WelcomeView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ShellWindows.h"
#include "app/shell/WindowPresenter.h"

namespace vellumor::SettingsWindows {

using SettingsLook::text;

SettingsView& showSettings(AppModel& model, platform::Applications& applications, SettingsTab tab) {
    WindowPresenter& presenter = WindowPresenter::shared();
    const QString id = QString::fromLatin1(settingsID);
    // An open window has to be told the tab; a new one gets it in its constructor.
    if (presenter.window(id)) SettingsTabRequests::shared().post(tab);
    QWidget* window = presenter.show(id, text(model.strings()[S::settingsTitle]),
                                     [&] { return new SettingsView(model, applications, tab); });
    return *static_cast<SettingsView*>(window);
}

WelcomeView& showWelcome(AppModel& model) {
    const QString id = QString::fromLatin1(welcomeID);
    QWidget* window = WindowPresenter::shared().show(id, text(model.strings()[S::welcomeTitle]), [&] {
        return new WelcomeView(model, [id] {
            // Looked up by id, since the view does not exist yet when this function is made.
            if (QWidget* shown = WindowPresenter::shared().window(id)) shown->close();
        });
    });
    return *static_cast<WelcomeView*>(window);
}

void install(AppDelegate& app, ShellWindows& windows) {
    // app is held by reference and must outlive these callbacks; its model is fetched at each
    // call.
    windows.showSettings = [&app] { showSettings(*app.model(), app.applications(), SettingsTab::general); };
    windows.showWelcome = [&app] { showWelcome(*app.model()); };
    windows.confirmClearHistory = [&app] { ClearHistory::confirm(*app.model()); };
}

}  // namespace vellumor::SettingsWindows
