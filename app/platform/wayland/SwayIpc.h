// A client of sway's IPC socket (the i3-ipc wire format): synchronous requests, each on
// its own connection and bounded in time, so that a compositor that hangs costs the event
// loop at most one short wait.
#pragma once

#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vellumor::platform {

class SwayIpc {
public:
    enum class Message : std::uint32_t { runCommand = 0, getTree = 4, getVersion = 7, getConfig = 9 };

    // What a command (or a list of them) did: sway's error text when one failed.
    struct CommandResult {
        bool success = false;
        std::string error;  // empty on success; "no answer" when sway did not answer
    };

    explicit SwayIpc(std::string socketPath, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));

    // The socket named by $SWAYSOCK; none when it is not set.
    static std::optional<std::string> socketFromEnvironment();

    // The answer's JSON; none when no valid answer arrived in time.
    std::optional<QJsonDocument> request(Message type, const QByteArray& payload = {}) const;

    CommandResult runCommand(const std::string& command) const;
    std::optional<QJsonObject> tree() const;
    std::optional<QJsonObject> version() const;
    // The configuration text sway was started with, and the files it included.
    std::optional<QJsonObject> config() const;

    const std::string& socketPath() const { return socketPath_; }

private:
    std::optional<QJsonObject> requestObject(Message type) const;

    std::string socketPath_;
    std::chrono::milliseconds timeout_;
};

}  // namespace vellumor::platform
