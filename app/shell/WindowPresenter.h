// The application's ordinary windows (settings, welcome): one per identifier, made on
// first use and reused; closing one only hides it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>

namespace vellumor {

class WindowPresenter {
public:
    static WindowPresenter& shared();

    // Brings the window with this identifier to the front, making it from `content` the
    // first time: titled, closable, not resizable, centred on the screen.
    QWidget* show(const QString& identifier, const QString& title, const std::function<QWidget*()>& content);
    // The window with this identifier, if it was made.
    QWidget* window(const QString& identifier) const;
    bool owns(const QWidget* window) const;

    // Forgets every window (they are deleted): for tests.
    void reset();

private:
    std::map<QString, QPointer<QWidget>> windows_;
};

}  // namespace vellumor
