// One running copy per user: a lock decides, and a later copy asks the running one to
// show its panel, to toggle it or to paste the next queued entry before it quits, or asks
// how many entries it holds.
#pragma once

#include <QObject>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "app/platform/UnixSocket.h"

class QSocketNotifier;

namespace vellumor::platform {

class SingleInstance final : public QObject {
public:
    // The lock and the socket live in `folder`, named after the application id.
    SingleInstance(std::filesystem::path folder, std::string applicationID);
    ~SingleInstance() override;

    // What a later copy asks of the running one.
    enum class Request { reopen, toggle, pasteNext };

    // True when no other copy runs; this one then answers later copies. False when another
    // copy runs: it has been sent the request, and this process should quit.
    bool acquire(Request request = Request::reopen);
    // Run on the main thread each time a later copy starts and asks to reopen, to toggle
    // the panel, or to paste the next queued entry.
    void setOnReopen(std::function<void()> onReopen) { onReopen_ = std::move(onReopen); }
    void setOnToggle(std::function<void()> onToggle) { onToggle_ = std::move(onToggle); }
    void setOnPasteNext(std::function<void()> onPasteNext) { onPasteNext_ = std::move(onPasteNext); }
    // Run on the main thread when a later copy asks how many entries this one holds in
    // memory; without it such a request is left unanswered.
    void setOnCount(std::function<std::size_t()> onCount) { onCount_ = std::move(onCount); }

    // The number of entries the copy that runs holds, asked through its socket. Takes no
    // lock, so it never becomes the running copy.
    struct CountAnswer {
        enum class Outcome { answered, noRunningCopy, noAnswer } outcome;
        std::size_t count = 0;
        bool operator==(const CountAnswer&) const = default;
    };
    static CountAnswer askCount(const std::filesystem::path& folder, const std::string& applicationID,
                                int timeoutMs = 5000);

private:
    // A later copy connected to this one, and what it sent short of a line break.
    struct Client {
        UnixSocket::Socket socket;
        QSocketNotifier* notifier;
        std::string pending;
    };

    std::filesystem::path lockPath_, socketPath_;
    int lock_ = -1;
    std::optional<UnixSocket::Socket> server_;
    std::list<Client> clients_;
    std::function<void()> onReopen_;
    std::function<void()> onToggle_;
    std::function<void()> onPasteNext_;
    std::function<std::size_t()> onCount_;

    void listen();
    void acceptClients();
    void readFrom(std::list<Client>::iterator client);
    void drop(std::list<Client>::iterator client);
    // Acts on one line a later copy sent.
    void answer(int client, std::string_view line);
};

}  // namespace vellumor::platform
