// A model over a history made in code, the desktop stand-ins the settings windows use,
// and the process-wide shortcut on its headless backend.
#pragma once

#include <QApplication>
#include <QKeyEvent>

#include "SampleHistory.h"
#include "app/model/HotkeyCenter.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/platform/headless/HeadlessGlobalShortcut.h"
#include "app/shared/ThumbnailCache.h"
#include "app/shell/EditShortcuts.h"

namespace vellumor::testing {

inline platform::HeadlessGlobalShortcut& headlessShortcut() {
    return dynamic_cast<platform::HeadlessGlobalShortcut&>(HotkeyCenter::shared().shortcut());
}

// Presses a key as the user would, aimed at the widget that has the focus (or `target`).
inline void press(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(target, &event);
}

struct SettingsFixture {
    sample::Fixture fixture;
    platform::HeadlessApplications applications;
    int presses = 0;

    explicit SettingsFixture(AppSettings settings = {}, AppLanguage language = AppLanguage::en) {
        fixture.load(language, settings);
        HotkeyCenter& center = HotkeyCenter::shared();
        headlessShortcut().taken.clear();
        headlessShortcut().available = true;
        center.onPress = [this] { ++presses; };
        center.registerHotkey(model().settings().hotkey);
        ThumbnailCache::shared().setApplicationIconLookup([this](const QString& id) -> std::optional<QString> {
            const auto installed = applications.installed(id.toStdString());
            if (!installed) return std::nullopt;
            return QString::fromStdString(installed->iconName.value_or(""));
        });
    }
    ~SettingsFixture() {
        HotkeyCenter::shared().unregister();
        HotkeyCenter::shared().onPress = nullptr;
        ThumbnailCache::shared().setApplicationIconLookup({});
        ThumbnailCache::shared().clear();
        EditShortcuts::setSuspended(false);
    }
    AppModel& model() { return *fixture.model; }
    AppSettings savedSettings() { return fixture.store.loadSettings(); }

    // The shortcut as the desktop sees it: does pressing this combination open the panel?
    bool opensPanel(const Hotkey& hotkey) {
        const int before = presses;
        headlessShortcut().press(hotkey);
        QCoreApplication::processEvents();
        return presses > before;
    }
};

}  // namespace vellumor::testing
