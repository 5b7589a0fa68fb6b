/*
 * Keeps one window per identifier and reuses it. show() runs the content factory only when
 * window() finds nothing alive; owns() searches the same map and tells the key filter which
 * windows it may close. The map holds guarded pointers, so a window deleted elsewhere reads as
 * null and is made anew. reset() has to run while the QApplication still exists.
 */
#include "app/shell/WindowPresenter.h"

#include <QGuiApplication>
#include <QScreen>

namespace vellumor {
namespace {

void bringToFront(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

}  // namespace

WindowPresenter& WindowPresenter::shared() {
    static WindowPresenter presenter;
    return presenter;
}

QWidget* WindowPresenter::show(const QString& identifier, const QString& title,
                               const std::function<QWidget*()>& content) {
    if (QWidget* existing = window(identifier)) {
        bringToFront(existing);
        return existing;
    }
    QWidget* created = content();
    created->setWindowTitle(title);
    created->setObjectName(QStringLiteral("Vellumor.") + identifier);
    created->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                            Qt::WindowMinimizeButtonHint | Qt::CustomizeWindowHint);
    created->setAttribute(Qt::WA_DeleteOnClose, false);
    created->adjustSize();
    created->setFixedSize(created->sizeHint());
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // On an available area of 1920 by 1040 at the origin, a 400 by 300 frame gets its top left
        // corner at 760, 370.
        QRect frame = created->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        created->move(frame.topLeft());
    }
    windows_[identifier] = created;
    bringToFront(created);
    return created;
}

QWidget* WindowPresenter::window(const QString& identifier) const {
    const auto found = windows_.find(identifier);
    return found == windows_.end() ? nullptr : found->second.data();
}

bool WindowPresenter::owns(const QWidget* window) const {
    if (!window) return false;
    for (const auto& [identifier, owned] : windows_)
        if (owned == window) return true;
    return false;
}

void WindowPresenter::reset() {
    // The pointer is null for a window already gone, and deleting null does nothing.
    for (auto& [identifier, owned] : windows_) delete owned.data();
    windows_.clear();
}

}  // namespace vellumor
