#include "app/shell/EditShortcuts.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTabBar>
#include <QWidget>
#include <optional>

#include "app/shell/WindowPresenter.h"

namespace vellumor::EditShortcuts {
namespace {

constexpr char excludedProperty[] = "vellumorOwnKeys";
bool suspended = false;

class Filter final : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees the press once for each object it travels through; only the
        // one it is aimed at counts.
        QWidget* aimedAt = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!widget || widget != aimedAt) return false;
        return handle(widget, *static_cast<QKeyEvent*>(event));
    }
};

// The slot of a standard action; null when the key has none.
const char* actionFor(int key, bool shift) {
    if (shift) return key == Qt::Key_Z ? "redo" : nullptr;
    switch (key) {
    case Qt::Key_X: return "cut";
    case Qt::Key_C: return "copy";
    case Qt::Key_V: return "paste";
    case Qt::Key_A: return "selectAll";
    case Qt::Key_Z: return "undo";
    default: return nullptr;
    }
}

// Ctrl+Tab and Ctrl+Page Down go to the next tab, Ctrl+Shift+Tab and Ctrl+Page Up to the
// one before, as in the tabbed windows of Linux desktops.
std::optional<int> tabStep(int key, bool control, bool shift) {
    if (!control) return std::nullopt;
    if (key == Qt::Key_Tab && !shift) return 1;
    if (key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift)) return -1;
    if (key == Qt::Key_PageDown && !shift) return 1;
    if (key == Qt::Key_PageUp && !shift) return -1;
    return std::nullopt;
}

// Moves the window's tab bar round by one tab; false when the window has none.
bool switchTab(QWidget* window, int step) {
    auto* bar = window->findChild<QTabBar*>();
    if (!bar || bar->count() == 0) return false;
    bar->setCurrentIndex((bar->currentIndex() + step + bar->count()) % bar->count());
    return true;
}

}  // namespace

void install() {
    static Filter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new Filter(qApp);
    qApp->installEventFilter(filter);
}

void setSuspended(bool value) { suspended = value; }
bool isSuspended() { return suspended; }

void exclude(QWidget* window) { window->setProperty(excludedProperty, true); }

bool handle(QWidget* target, const QKeyEvent& event) {
    if (suspended || !target) return false;
    QWidget* window = target->window();
    if (window->property(excludedProperty).toBool()) return false;
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    const bool presented = WindowPresenter::shared().owns(window);
    if (event.key() == Qt::Key_Escape && modifiers == Qt::NoModifier && presented) {
        window->close();
        return true;
    }
    const bool command = modifiers & (Qt::ControlModifier | Qt::MetaModifier);
    if (!command || (modifiers & Qt::AltModifier)) return false;
    const bool shift = modifiers & Qt::ShiftModifier;
    if (event.key() == Qt::Key_W && !shift) {
        if (!presented) return false;
        window->close();
        return true;
    }
    if (presented)
        if (const std::optional<int> step = tabStep(event.key(), modifiers & Qt::ControlModifier, shift))
            return switchTab(window, *step);
    const char* action = actionFor(event.key(), shift);
    if (!action) return false;
    // Only widgets that edit text have these slots; for the rest the key goes on.
    if (target->metaObject()->indexOfMethod(QByteArray(action) + "()") < 0) return false;
    return QMetaObject::invokeMethod(target, action);
}

}  // namespace vellumor::EditShortcuts
