#include "app/panel/FocusSettling.h"

#include <QGuiApplication>
#include <QWindow>

namespace vellumor {

FocusSettling::FocusSettling(QObject* parent) : QObject(parent) {
    limit_.setSingleShot(true);
    limit_.setInterval(limit);
    connect(&limit_, &QTimer::timeout, this, [this] { check(true); });
}

FocusSettling::~FocusSettling() { stopWatching(); }

bool FocusSettling::pending() {
    // Other platforms tell of a loss of the focus as it happens.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return false;
    const QWindow* focus = QGuiApplication::focusWindow();
    return focus && !focus->isVisible();
}

void FocusSettling::whenSettled(std::function<void()> step) {
    cancel();
    if (!pending()) return step();
    step_ = std::move(step);
    // Queued: the change of the focus window comes before the change of the application's
    // state that closes pop-ups, within the same event.
    focusChanged_ = connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { check(false); },
                            Qt::QueuedConnection);
    stateChanged_ = connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this] { check(false); },
                            Qt::QueuedConnection);
    limit_.start();
}

void FocusSettling::cancel() {
    step_ = nullptr;
    stopWatching();
}

void FocusSettling::check(bool atLimit) {
    if (!step_ || (!atLimit && pending())) return;
    std::function<void()> step = std::move(step_);
    cancel();
    step();
}

void FocusSettling::stopWatching() {
    limit_.stop();
    disconnect(focusChanged_);
    disconnect(stateChanged_);
}

}  // namespace vellumor
