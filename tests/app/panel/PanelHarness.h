// A panel controller over a made history, with desktop stand-ins that record what was
// asked of them, and a private clipboard in a scratch folder.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <memory>

#include "SampleHistory.h"
#include "app/model/ClipboardMonitor.h"
#include "app/panel/PanelController.h"
#include "app/panel/PanelView.h"
#include "app/platform/headless/FilePasteboard.h"
#include "app/platform/headless/HeadlessApplications.h"
#include "app/platform/headless/HeadlessKeySender.h"

namespace vellumor::testing {

struct PanelHarness {
    sample::Fixture fixture;
    QTemporaryDir clipboardFolder;
    platform::FilePasteboard pasteboard{std::filesystem::path(clipboardFolder.path().toStdString())};
    platform::HeadlessApplications applications;
    platform::HeadlessKeySender keys;
    std::unique_ptr<ClipboardMonitor> monitor;
    std::unique_ptr<PanelController> panel;
    int settingsOpened = 0;

    // Loads the history the builder wrote and makes the controller.
    void start(AppSettings settings = {}) {
        fixture.load(AppLanguage::en, settings);
        keys.trusted = fixture.trusted;
        monitor = std::make_unique<ClipboardMonitor>(model(), pasteboard, applications);
        panel = std::make_unique<PanelController>(model(), *monitor, pasteboard, applications, keys);
        panel->onOpenSettings = [this] { ++settingsOpened; };
    }
    AppModel& model() { return *fixture.model; }
    PanelView& view() { return *panel->view(); }

    // The panel's answer to a key press: true when it used the key.
    bool press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
        const QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        return panel->handle(event);
    }

    std::optional<std::string> clipboardText() { return pasteboard.string("public.utf8-plain-text"); }
};

}  // namespace vellumor::testing
