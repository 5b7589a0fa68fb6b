// The running copy's side of `vellumor list`, `get`, `copy` and the rest: a socket in the
// private runtime folder that only this user's processes may use, one request per
// connection, answered on the main thread through the model's own operations.
//
// Nothing here waits on a client: requests are read and answers written as the socket
// allows, a long answer is made a chunk at a time as the client takes it, and a client
// that stops reading or goes away costs one slot and a chunk of memory.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <list>
#include <optional>
#include <string>
#include <unordered_map>

#include "app/model/CommandProtocol.h"
#include "app/platform/Applications.h"
#include "app/platform/KeySender.h"
#include "app/platform/Pasteboard.h"
#include "app/platform/UnixSocket.h"
#include "core/Models.h"
#include "core/Search.h"

class QSocketNotifier;

namespace vellumor {

class AppModel;
class ClipboardMonitor;

class CommandServer final : public QObject {
public:
    // What copying and pasting an entry reach, as the panel does it.
    struct Desktop {
        platform::Pasteboard& pasteboard;
        platform::Applications& applications;
        platform::KeySender& keys;
        ClipboardMonitor& monitor;
    };

    // Clients served at once; later ones wait in the socket's queue until one is done.
    static constexpr std::size_t mostClients = 64;
    // A client that has not sent its whole request by then is cut off.
    static constexpr std::chrono::seconds requestTimeout{10};
    // Request bytes held for all clients together: a few pictures at the copy limit.
    static constexpr std::uint64_t requestBudget = 3 * CommandProtocol::longestRequest;
    // How much of a body is made at a time.
    static constexpr std::size_t chunkSize = 64 * 1024;
    // The pause before `paste` types the paste, so the launcher that ran it is gone.
    static constexpr std::chrono::milliseconds pasteDelay{150};

    CommandServer(AppModel& model, Desktop desktop, QObject* parent = nullptr);
    // Removes its socket.
    ~CommandServer() override;

    // Listens at the path, taking over a socket left there by a copy that died (the
    // caller holds the single-instance lock). False when it cannot.
    bool listen(const std::filesystem::path& path);
    std::size_t clientCount() const { return clients_.size(); }

    // An answer: its header, and what fills its body (none for an empty body).
    // Fills more of an answer's body into `out`; false once it has given its last bytes.
    using Body = std::function<bool(std::string& out)>;
    struct Answer {
        CommandProtocol::Header header;
        Body body;
    };

private:
    struct Client {
        platform::UnixSocket::Socket socket;
        QSocketNotifier* reader = nullptr;
        QSocketNotifier* writer = nullptr;
        std::chrono::steady_clock::time_point deadline;
        std::string request;
        std::uint64_t reserved = 0;  // of the request budget
        bool answered = false;
        std::string out;
        std::size_t sent = 0;
        Body body;
    };
    using ClientAt = std::list<Client>::iterator;

    // A `list` in progress: the entries as they were listed, found again as it goes on
    // even when copies came on top meanwhile or entries went.
    struct Listing {
        std::vector<std::pair<std::uint32_t, UUID>> entries;
        std::size_t next = 0;
        std::uint64_t generation = 0;
        std::ptrdiff_t shift = 0;
        CommandProtocol::Format format = CommandProtocol::Format::lines;
    };

    void acceptClients();
    void readFrom(ClientAt client);
    void writeTo(ClientAt client);
    void answer(ClientAt client, Answer answer);
    void drop(ClientAt client);
    void cutOffLateClients();

    Answer handle(const CommandProtocol::Request& request);
    Answer list(const CommandProtocol::Request& request);
    Answer get(const CommandProtocol::Request& request);
    Answer copy(const CommandProtocol::Request& request, bool paste);
    Answer add(const CommandProtocol::Request& request);
    Answer changeEach(const CommandProtocol::Request& request);
    Answer status();
    const ClipItem* entry(const std::string& id) const;
    bool fillListing(Listing& listing, std::string& out);
    const ClipItem* find(Listing& listing, const std::pair<std::uint32_t, UUID>& listed);

    AppModel& model_;
    Desktop desktop_;
    std::filesystem::path path_;
    std::optional<platform::UnixSocket::Socket> server_;
    QSocketNotifier* acceptor_ = nullptr;
    std::list<Client> clients_;
    std::uint64_t reservedBytes_ = 0;
    QTimer lateClients_;
    // Counts changes of the history, and the positions of its entries as of one count,
    // made when a listing needs them.
    std::uint64_t generation_ = 0;
    std::uint64_t positionsGeneration_ = ~std::uint64_t{0};
    std::unordered_map<UUID, std::uint32_t, SearchIndex::IDHash> positions_;
};

}  // namespace vellumor
