// One running copy per user: a lock decides, and a later copy asks the running one to
// show its panel before it quits.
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

    // True when no other copy runs; this one then answers later copies. False when another
    // copy runs: it has been asked to show its panel, and this process should quit.
    bool acquire();
    // Runs on the main thread each time a later copy starts.
    void setOnReopen(std::function<void()> onReopen) { onReopen_ = std::move(onReopen); }

private:
    std::filesystem::path lockPath_, socketPath_;
    int lock_ = -1;
    QLocalServer* server_ = nullptr;
    std::function<void()> onReopen_;
};

}  // namespace vellumor::platform
