// One running copy per user: a lock decides, and a later copy asks the running one to
// show its panel, or to toggle it, before it quits.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>

class QLocalServer;

namespace vellumor::platform {

class SingleInstance final : public QObject {
public:
    // The lock and the socket live in `folder`, named after the application id.
    SingleInstance(std::filesystem::path folder, std::string applicationID);
    ~SingleInstance() override;

    // What a later copy asks of the running one.
    enum class Request { reopen, toggle };

    // True when no other copy runs; this one then answers later copies. False when another
    // copy runs: it has been sent the request, and this process should quit.
    bool acquire(Request request = Request::reopen);
    // Run on the main thread each time a later copy starts and asks to reopen, or to
    // toggle the panel.
    void setOnReopen(std::function<void()> onReopen) { onReopen_ = std::move(onReopen); }
    void setOnToggle(std::function<void()> onToggle) { onToggle_ = std::move(onToggle); }

private:
    std::filesystem::path lockPath_, socketPath_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> onReopen_;
    std::function<void()> onToggle_;
};

}  // namespace vellumor::platform
