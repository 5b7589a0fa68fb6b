// Draws every tab of the settings window, the welcome window and the clear-history
// question into PNG files, for looking at them:
//   settings_pictures OUTPUT_FOLDER   (on the offscreen platform; LANGUAGE picks the texts)
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMessageBox>
#include <QPainter>
#include <cstdio>
#include <memory>

#include "SampleHistory.h"
#include "app/model/HotkeyCenter.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/platform/headless/HeadlessGlobalShortcut.h"
#include "app/settings/ClearHistory.h"
#include "app/settings/GeneralSettings.h"
#include "app/settings/HotkeyRecorder.h"
#include "app/settings/PrivacySettings.h"
#include "app/settings/SettingsView.h"
#include "app/settings/WelcomeView.h"
#include "app/shared/ThumbnailCache.h"

using namespace vellumor;

namespace {

// Shows the widget and runs the pending events first, so that layout has settled before the size
// is read. The image has twice the widget's width and height with a device pixel ratio of 2, so a
// widget of 540x400 gives 1080x800 pixels while the painter still works in widget coordinates. The
// printed size is the widget's own. The widget stays visible afterwards; the caller hides it.
void save(QWidget& widget, const QString& folder, const QString& name) {
    widget.show();
    QCoreApplication::processEvents();
    QImage image(widget.size() * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(widget.palette().color(QPalette::Window));
    QPainter painter(&image);
    widget.render(&painter, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    painter.end();
    const QString path = folder + u'/' + name + QStringLiteral(".png");
    image.save(path);
    std::printf("%s  %dx%d\n", path.toUtf8().constData(), widget.width(), widget.height());
}

}  // namespace

int main(int argc, char** argv) {
    // Qt chooses its platform plugin while QApplication is being constructed, so this has to be
    // set before that.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Checked after QApplication has taken the options it knows out of argc and argv, so argv[1]
    // is the folder even when Qt options were given.
    if (argc < 2) {
        std::fputs("usage: settings_pictures OUTPUT_FOLDER\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    const AppLanguage language = currentAppLanguage();
    // Puts the language in front of each file name, so runs in different languages can share a
    // folder: a raw value of "en" gives "en-settings-general.png".
    const QString prefix = QString::fromUtf8(rawValue(language).data()) + u'-';

    platform::HeadlessApplications applications;
    applications.install({"org.keepassxc.KeePassXC", "KeePassXC", "keepassxc"});
    // No value means the application is not installed; an empty string means it is installed but
    // names no icon. The lambda holds a reference to applications, which therefore has to outlive
    // its use by the process-wide cache.
    ThumbnailCache::shared().setApplicationIconLookup([&](const QString& id) -> std::optional<QString> {
        const auto installed = applications.installed(id.toStdString());
        if (!installed) return std::nullopt;
        return QString::fromStdString(installed->iconName.value_or(""));
    });

    sample::Fixture fixture;
    {
        // The history has to be in the store before fixture.load below reads it. The pin is set on
        // the second item before write, so it is saved with the rest.
        sample::Builder history(fixture.store);
        sample::desk(history, fixture.time, "/tmp/vellumor-gone/Old notes.txt", QDir::homePath().toStdString());
        history.items()[1].isPinned = true;
        history.write();
    }
    AppSettings settings;
    settings.hotkey = {40, {Hotkey::Modifiers::option | Hotkey::Modifiers::command}};
    fixture.load(language, settings);
    AppModel& model = *fixture.model;

    // Indexed by the numeric value of the tab, so the order must match SettingsTab, and a new tab
    // needs a name here or the index runs past the end.
    const QStringList names{"general", "history", "privacy", "about"};
    SettingsView view(model, applications, SettingsTab::general);
    for (const SettingsTabInfo& info : settingsTabs) {
        view.setTab(info.tab);
        save(view, folder, prefix + QStringLiteral("settings-") + names[static_cast<int>(info.tab)]);
    }

    // The General tab with everything it can show: a refused login item, a taken
    // shortcut, no pasting access.
    view.setTab(SettingsTab::general);
    // Changing the flag is not enough: the model takes it up when refreshAccessibility is called.
    fixture.trusted = false;
    model.refreshAccessibility();
    view.general().findChild<QCheckBox*>()->click();
    const Hotkey taken{40, {Hotkey::Modifiers::control}};
    auto& shortcut = dynamic_cast<platform::HeadlessGlobalShortcut&>(HotkeyCenter::shared().shortcut());
    // Marked as taken before apply, because apply is the step that tries the combination and
    // brings up the message.
    shortcut.taken.push_back(taken);
    view.general().recorder().apply(taken);
    save(view, folder, prefix + QStringLiteral("settings-general-messages"));
    view.general().recorder().start();
    save(view, folder, prefix + QStringLiteral("settings-general-recording"));
    view.general().recorder().stop();

    // A desktop that lets no application hold a shortcut.
    shortcut.available = false;
    view.general().recorder().apply(settings.hotkey);
    save(view, folder, prefix + QStringLiteral("settings-general-no-shortcuts"));
    shortcut.available = true;

    // The Privacy tab with a message under the list, then empty.
    view.setTab(SettingsTab::privacy);
    view.privacy().addFiles({QStringLiteral("/nonexistent/notes.txt")});
    save(view, folder, prefix + QStringLiteral("settings-privacy-message"));
    // Loops over a copy, since removing an application changes the model's own list and would
    // invalidate the iterators.
    for (const ExcludedApp& app : std::vector<ExcludedApp>(model.settings().excludedApps)) model.removeExcludedApp(app);
    save(view, folder, prefix + QStringLiteral("settings-privacy-empty"));
    view.hide();

    // Access is still refused from the General pictures above, so the first picture shows that
    // state; the same window is then drawn again once access is granted.
    WelcomeView welcome(model, {});
    save(welcome, folder, prefix + QStringLiteral("welcome"));
    fixture.trusted = true;
    model.refreshAccessibility();
    save(welcome, folder, prefix + QStringLiteral("welcome-granted"));
    welcome.hide();

    // Without a question to ask there is no picture. The message box is shown by save rather than
    // executed, so nothing waits for an answer, and the unique_ptr destroys it.
    if (const auto question = ClearHistory::question(model)) {
        std::unique_ptr<QMessageBox> alert(ClearHistory::makeAlert(*question, model.strings()));
        save(*alert, folder, prefix + QStringLiteral("clear-history"));
    }
    return 0;
}
