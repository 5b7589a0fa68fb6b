// Waiting out a loss of the focus that Qt has heard of but not yet acted on. On X11 Qt
// hears that a window of ours lost the focus, waits a moment for a FocusIn that may follow,
// and only then calls the application inactive, which closes every pop-up it has open. A
// pop-up shown in that moment, such as the panel opened again right after it was hidden,
// is closed by the deactivation meant for the window before it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace vellumor {

class FocusSettling final : public QObject {
public:
    // Longer than Qt's own wait for a FocusIn, on a loaded machine; past it the step runs
    // anyway, so a loss that is never acted on cannot keep the panel away.
    static constexpr std::chrono::milliseconds limit{400};

    explicit FocusSettling(QObject* parent = nullptr);
    ~FocusSettling() override;

    // True on X11 while the window Qt names as focused is hidden: it lost the focus, and Qt
    // has still to say so.
    static bool pending();

    // Runs `step` now when nothing is pending, else once Qt has settled (after the event
    // that settled it has been handled in full) or at the limit. A later call replaces
    // a step still waiting.
    void whenSettled(std::function<void()> step);
    // The step waiting, if any, will not run.
    void cancel();
    bool isWaiting() const { return static_cast<bool>(step_); }

private:
    void check(bool atLimit);
    void stopWatching();

    std::function<void()> step_;
    QTimer limit_;
    QMetaObject::Connection focusChanged_;
    QMetaObject::Connection stateChanged_;
};

}  // namespace vellumor
