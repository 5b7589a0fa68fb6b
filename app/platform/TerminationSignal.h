// SIGTERM as an ordinary event on the main thread, so it can run the same orderly
// shutdown as Quit.
#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace vellumor::platform {

class TerminationSignal final : public QObject {
public:
    // Only one may exist at a time; while it does, SIGTERM no longer ends the process.
    explicit TerminationSignal(std::function<void()> onTerminate);
    ~TerminationSignal() override;

private:
    std::function<void()> onTerminate_;
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace vellumor::platform
