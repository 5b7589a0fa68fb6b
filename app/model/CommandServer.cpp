/*
 * Answers requests that arrive on a local socket, one per connection, from inside the event loop.
 * acceptClients takes connections, readFrom gathers a length-prefixed request, handle runs it
 * against the model, and answer and writeTo send the result. A long body is a function asked for
 * one chunk at a time, so a listing must cope with a history that changes between chunks;
 * generation_ counts those changes. Clients share a fixed number of slots and the byte count in
 * reservedBytes_, and drop is where a client's share of both is given back. After a call to
 * answer, writeTo or drop, the client's iterator may be dead and must not be used.
 */
#include "app/model/CommandServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <QPointer>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <numeric>

#include "app/model/AppModel.h"
#include "app/model/ClipboardMonitor.h"
#include "app/model/EntryContent.h"
#include "app/model/EntryListing.h"
#include "app/model/PasteService.h"
#include "app/platform/PasteboardTypes.h"
#include "core/Classifier.h"
#include "core/Privacy.h"
#include "core/Text.h"

namespace vellumor {
namespace {

using namespace CommandProtocol;
namespace Types = platform::PasteboardTypes;

// What `add` records its copies as coming from.
constexpr char commandLineSource[] = "command line";
// The socket's queue: room for many clients starting at once while the served ones finish.
constexpr int socketQueue = 1024;
// Requests past this size are few (a picture or a long text to add), and draw on the budget.
constexpr std::uint64_t smallRequest = 64 * 1024;
// One turn of the event loop sends at most this much to a client, so that a fast reader
// of a long list never keeps the loop from the clipboard and the panel.
constexpr std::size_t sendPerTurn = 128 * 1024;
// How far from its last place a listed entry is looked for before all of them are.
constexpr std::ptrdiff_t nearbyPlaces = 64;

CommandServer::Answer failure(Status status, std::string message) { return {{status, std::move(message)}, {}}; }

CommandServer::Answer done(std::string message = {}) { return {{Status::ok, std::move(message)}, {}}; }

// A body of bytes held in memory, given a chunk at a time.
CommandServer::Answer withBytes(std::string bytes) {
    // Text and position are shared because a std::function must be copyable; copies of the body
    // then go on from the same place.
    auto held = std::make_shared<std::string>(std::move(bytes));
    auto at = std::make_shared<std::size_t>(0);
    return {{Status::ok, {}}, [held, at](std::string& out) {
                // A body of 150000 bytes goes out as 65536, 65536 and 18928, and the third call
                // returns false. One of exactly 65536 returns false on its first call, so no empty
                // chunk follows.
                const std::size_t size = std::min(CommandServer::chunkSize, held->size() - *at);
                out.append(*held, *at, size);
                *at += size;
                return *at < held->size();
            }};
}

// The id is the client's own text, so it is cut before it is echoed.
std::string noEntry(const std::string& id) { return "no entry with id '" + id.substr(0, longestID) + "'"; }

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
    return out;
}

std::string megabytes(std::int64_t bytes) { return std::to_string(bytes / (1024 * 1024)) + " MiB"; }

ClipFilter filterFor(std::optional<ClipKind> kind, bool pinnedOnly) {
    // A filter holds one choice, so a kind wins over pinnedOnly here. When both are asked for,
    // list checks isPinned itself for each position.
    if (!kind) return pinnedOnly ? ClipFilter::pinned : ClipFilter::all;
    switch (*kind) {
    case ClipKind::text: return ClipFilter::text;
    case ClipKind::link: return ClipFilter::links;
    case ClipKind::image: return ClipFilter::images;
    case ClipKind::file: return ClipFilter::files;
    }
    return ClipFilter::all;
}

}  // namespace

CommandServer::CommandServer(AppModel& model, Desktop desktop, QObject* parent)
    : QObject(parent), model_(model), desktop_(desktop) {
    // A position in items() is good only for the generation it was taken at; find relies on this
    // count to know when to search again.
    connect(&model_, &AppModel::itemsChanged, this, [this] { ++generation_; });
    lateClients_.setInterval(1000);
    connect(&lateClients_, &QTimer::timeout, this, &CommandServer::cutOffLateClients);
}

CommandServer::~CommandServer() {
    // server_ is set only when listening succeeded, so a failed listen leaves nothing to remove
    // here.
    if (server_) ::unlink(path_.c_str());
}

bool CommandServer::listen(const std::filesystem::path& path) {
    // Kept for the destructor. The path is unlinked before listening because a Unix socket cannot
    // be bound to a name that exists, even one nobody listens on.
    path_ = path;
    ::unlink(path_.c_str());
    server_ = platform::UnixSocket::listenAt(path_.string(), socketQueue);
    if (!server_) return false;
    acceptor_ = new QSocketNotifier(server_->fd(), QSocketNotifier::Read, this);
    connect(acceptor_, &QSocketNotifier::activated, this, &CommandServer::acceptClients);
    return true;
}

void CommandServer::acceptClients() {
    // Leaves the loop with the queue empty or with all slots taken. In the second case the
    // notifier is switched off below, as it would keep firing for clients that cannot be taken;
    // drop switches it on again.
    while (clients_.size() < mostClients) {
        const int fd = ::accept4(server_->fd(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) return;  // none waiting, or one that went before it was taken
        platform::UnixSocket::Socket socket(fd);
        // The folder is the owner's alone already; this holds even if it were not.
        if (!platform::UnixSocket::peerIsThisUser(fd)) continue;
        // The notifiers' lambdas keep this iterator. That works because a std::list iterator stays
        // valid while other clients are inserted and erased; a vector would break it.
        const auto client = clients_.insert(clients_.end(), Client{std::move(socket)});
        // Counted from the accept and not renewed by later bytes, so sending slowly does not buy
        // more time.
        client->deadline = std::chrono::steady_clock::now() + requestTimeout;
        client->reader = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        client->writer = new QSocketNotifier(fd, QSocketNotifier::Write, this);
        // A socket is writable nearly all the time, so this notifier would fire on every turn
        // while there is nothing to send. writeTo enables it when output is left over.
        client->writer->setEnabled(false);
        connect(client->reader, &QSocketNotifier::activated, this, [this, client] { readFrom(client); });
        connect(client->writer, &QSocketNotifier::activated, this, [this, client] { writeTo(client); });
        if (!lateClients_.isActive()) lateClients_.start();
    }
    // The rest wait in the queue until a client is done.
    acceptor_->setEnabled(false);
}

// Runs each time bytes arrive and carries on from what client->request already holds. It returns
// either to wait for more or after passing the client to answer or drop.
void CommandServer::readFrom(ClientAt client) {
    char bytes[16384];
    for (;;) {
        const auto declared = declaredLength(client->request);
        // Once the length is known, room shrinks to what is missing: with 100 bytes to come, recv
        // is asked for 100. The subtraction below cannot wrap, since a request that is complete
        // has already returned further down.
        std::size_t room = sizeof bytes;
        // Never more than the request: what follows it is not read.
        if (declared) room = std::min<std::uint64_t>(room, lengthBytes + *declared - client->request.size());
        const ssize_t received = room == 0 ? 0 : ::recv(client->socket.fd(), bytes, room, 0);
        if (received < 0 && errno == EINTR) continue;
        // Nothing more for now. The part received stays in client->request until the reader fires
        // again or the deadline passes.
        if (received < 0 && errno == EAGAIN) return;
        if (received <= 0 && room != 0) return drop(client);  // gone mid-request, or broken: nothing was done
        client->request.append(bytes, static_cast<std::size_t>(received));

        const auto length = declaredLength(client->request);
        if (!length) continue;
        // Checked before any memory is reserved, so a huge declared length costs nothing, and the
        // sum with reservedBytes_ below stays small.
        if (*length > longestRequest) return answer(client, failure(Status::badRequest, "request too large"));
        // This point is reached after every recv; reserved == 0 makes sure the budget is charged
        // once per request.
        if (*length > smallRequest && client->reserved == 0) {
            // The budget is three times longestRequest: three requests of the greatest size fit
            // together, and a fourth large one is told busy until one of them is answered or
            // dropped.
            if (reservedBytes_ + *length > requestBudget)
                return answer(client, failure(Status::busy, "busy with other large requests; try again"));
            client->reserved = *length;
            reservedBytes_ += *length;
            client->request.reserve(lengthBytes + *length);
        }
        if (client->request.size() < lengthBytes + *length) continue;

        const auto request = decode(std::string_view(client->request).substr(lengthBytes));
        if (!request) return answer(client, failure(Status::badRequest, "not a request of this version of Vellumor"));
        return answer(client, handle(*request));
    }
}

void CommandServer::answer(ClientAt client, Answer answer) {
    client->answered = true;
    client->reader->setEnabled(false);
    // Given back before the answer is sent, so a client slow to read does not hold budget others
    // need. Setting reserved to zero keeps drop from subtracting it a second time.
    reservedBytes_ -= client->reserved;
    client->reserved = 0;
    // Swapping with an empty string frees the memory, where clear() would keep the capacity of a
    // large request for as long as the answer takes.
    std::string().swap(client->request);
    client->out = encodeHeader(answer.header);
    if (answer.body) client->body = std::move(answer.body);
    else client->out += endOfBody();
    // Tries to send at once, without waiting for the notifier; a short answer is often finished
    // and its client dropped within this call.
    writeTo(client);
}

void CommandServer::writeTo(ClientAt client) {
    std::size_t sentThisTurn = 0;
    std::string piece;
    for (;;) {
        // The next chunk is made only when the last one is sent in full, which keeps at most about
        // one chunk in memory for a client that reads slowly.
        if (client->sent == client->out.size()) {
            client->out.clear();
            client->sent = 0;
            if (!client->body) return drop(client);  // all of it is out
            piece.clear();
            const bool more = client->body(piece);
            // A body can end with an empty piece, as a file of exactly 131072 bytes does: two full
            // reads leave its stream good, and the third finds nothing. Then only the end mark is
            // sent.
            if (!piece.empty()) client->out = chunk(piece);
            if (!more) {
                client->body = nullptr;
                client->out += endOfBody();
            }
        }
        // Tested before each send, so a turn can pass the limit by at most one piece. Output is
        // always pending at this point, which gives the writer notifier something to do next turn.
        if (sentThisTurn >= sendPerTurn) break;
        // Without MSG_NOSIGNAL, sending to a client that has closed would raise SIGPIPE, which
        // ends the process by default; with it the send fails and the client is dropped.
        const ssize_t sent = ::send(client->socket.fd(), client->out.data() + client->sent,
                                    client->out.size() - client->sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) break;
        if (sent < 0) return drop(client);  // the client went: what is left of its answer goes too
        client->sent += static_cast<std::size_t>(sent);
        sentThisTurn += static_cast<std::size_t>(sent);
    }
    // Reached when the socket is full or the turn's share is used up. In the second case the
    // socket may still be writable, so the notifier fires again soon, after other events had their
    // chance.
    client->writer->setEnabled(true);
}

void CommandServer::drop(ClientAt client) {
    // Either notifier may be the one whose signal runs now.
    for (QSocketNotifier* notifier : {client->reader, client->writer}) {
        // Disabled at once because the client is erased below while the notifiers live on until
        // the event loop deletes them; a late signal would use a dead iterator.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    reservedBytes_ -= client->reserved;
    clients_.erase(client);
    // A slot is free now, so waiting clients can be taken from the queue.
    if (acceptor_) acceptor_->setEnabled(true);
    if (clients_.empty()) {
        lateClients_.stop();
        // Only listings use this index, and with no client there is none. The swap frees its
        // memory, and the reset generation makes find build it anew before the next use.
        decltype(positions_)().swap(positions_);
        positionsGeneration_ = ~std::uint64_t{0};
    }
}

void CommandServer::cutOffLateClients() {
    const auto now = std::chrono::steady_clock::now();
    for (auto client = clients_.begin(); client != clients_.end();) {
        // Taken first, since drop erases the current element and its iterator with it.
        const auto next = std::next(client);
        // The deadline covers the request alone; a client reading a long answer may take its time.
        // With a check each second, a silent client goes about 10 to 11 seconds after it was
        // accepted.
        if (!client->answered && now >= client->deadline) drop(client);
        client = next;
    }
}

// --- The commands -------------------------------------------------------------------

CommandServer::Answer CommandServer::handle(const Request& request) {
    // The one authority over the history answers about all of it, never a part still loading.
    model_.waitForHistory();
    switch (request.command) {
    case Command::list: return list(request);
    case Command::get: return get(request);
    case Command::copy: return copy(request, false);
    case Command::paste: return copy(request, true);
    case Command::add: return add(request);
    case Command::remove:
    case Command::pin:
    case Command::unpin: return changeEach(request);
    case Command::clear:
        model_.clearHistory(true);
        return done();
    case Command::pause:
    case Command::resume:
        model_.setPaused(request.command == Command::pause);
        return done();
    case Command::status: return status();
    }
    return failure(Status::badRequest, "unknown command");
}

// Null both for text that is no UUID and for an id not in the history, so callers report the two
// alike. The pointer leads into the history: copy what is needed before changing the model.
const ClipItem* CommandServer::entry(const std::string& text) const {
    const auto id = UUID::parse(text);
    return id ? model_.history().find(*id) : nullptr;
}

CommandServer::Answer CommandServer::list(const Request& request) {
    const auto& items = model_.items();
    const ClipFilter filter = filterFor(request.kind, request.pinnedOnly);
    std::vector<std::size_t> positions;
    // With no search and no filter the positions are simply 0, 1, 2 and so on, so the search index
    // is not asked.
    if (request.search.empty() && filter == ClipFilter::all) {
        positions.resize(items.size());
        std::iota(positions.begin(), positions.end(), std::size_t{0});
    } else {
        positions = model_.searchIndex().rankedPositions(request.search, filter, items);
    }
    auto listing = std::make_shared<Listing>();
    listing->generation = generation_;
    listing->format = request.format;
    // The smaller value is taken in 64 bits before the cast. A limit of 1000 over 40 positions
    // reserves 40, and a limit of 0 lists nothing.
    const std::size_t most = request.limit ? static_cast<std::size_t>(std::min<std::uint64_t>(*request.limit, positions.size()))
                                           : positions.size();
    listing->entries.reserve(most);
    for (const std::size_t position : positions) {
        // The limit counts entries kept, not positions seen: with a limit of 5 and pinnedOnly, the
        // walk goes past unpinned entries until 5 pinned ones are found.
        if (listing->entries.size() == most) break;
        if (request.pinnedOnly && !items[position].isPinned) continue;
        listing->entries.emplace_back(static_cast<std::uint32_t>(position), items[position].id);
    }
    QPointer<CommandServer> weak(this);
    // Only ids and positions are held here; the text of each entry is made when its chunk is due,
    // from the entry as it is then.
    return {{Status::ok, {}}, [weak, listing](std::string& out) { return weak && weak->fillListing(*listing, out); }};
}

// The size is tested before each entry, so a piece can exceed chunkSize by part of one entry, but
// no entry is split between calls.
bool CommandServer::fillListing(Listing& listing, std::string& out) {
    while (listing.next < listing.entries.size() && out.size() < chunkSize) {
        // One that went since it was listed is left out.
        if (const ClipItem* item = find(listing, listing.entries[listing.next])) EntryListing::append(out, *item, listing.format);
        ++listing.next;
    }
    return listing.next < listing.entries.size();
}

const ClipItem* CommandServer::find(Listing& listing, const std::pair<std::uint32_t, UUID>& listed) {
    const auto& items = model_.items();
    const auto& [position, id] = listed;
    // Nothing changed since the listing was made, so its position is still right. After a change
    // this stays false for the rest of the listing, and the remembered shift does the work.
    if (listing.generation == generation_) return &items[position];
    // Copies on top move the rest by as many places, a deletion by one back: the last
    // shift is tried first, then the places near it, and only then every entry.
    const auto shiftedBy = [&](std::ptrdiff_t shift) -> const ClipItem* {
        const auto shifted = static_cast<std::ptrdiff_t>(position) + shift;
        // The id must match, so a wrong guess can never give another entry. The sum is signed so
        // that a place before the start is seen as negative.
        if (shifted < 0 || static_cast<std::size_t>(shifted) >= items.size() || items[shifted].id != id) return nullptr;
        listing.shift = shift;
        return &items[shifted];
    };
    const std::ptrdiff_t last = listing.shift;
    if (const ClipItem* item = shiftedBy(last)) return item;
    // Say three copies came on top and the entry was listed at 10: places 10, 11, 9, 12, 8 and 13
    // are tried, and the shift becomes 3. The entry listed at 11 is then found at 14 on the first
    // try.
    for (std::ptrdiff_t step = 1; step <= nearbyPlaces; ++step) {
        if (const ClipItem* item = shiftedBy(last + step)) return item;
        if (const ClipItem* item = shiftedBy(last - step)) return item;
    }
    // Built at most once per generation and shared by all listings, so several deleted or
    // far-moved entries do not each cost a walk over the whole history.
    if (positionsGeneration_ != generation_) {
        positions_.clear();
        positions_.reserve(items.size());
        for (std::size_t at = 0; at < items.size(); ++at) positions_.emplace(items[at].id, static_cast<std::uint32_t>(at));
        positionsGeneration_ = generation_;
    }
    const auto found = positions_.find(id);
    if (found == positions_.end()) return nullptr;
    // An entry listed at 5 and now at 200 sets the shift to 195, so its neighbours are likely
    // found without the index.
    listing.shift = static_cast<std::ptrdiff_t>(found->second) - static_cast<std::ptrdiff_t>(position);
    return &items[found->second];
}

CommandServer::Answer CommandServer::get(const Request& request) {
    if (request.ids.size() != 1) return failure(Status::badRequest, "get takes one id");
    const ClipItem* item = entry(request.ids.front());
    if (!item) return failure(Status::notFound, noEntry(request.ids.front()));
    const auto type = EntryContent::typeFor(*item, request.type);
    if (!type)
        return failure(Status::notFound, "entry " + item->id.string() + " has no " + request.type.substr(0, 100) +
                                             "; it has " + joined(EntryContent::types(*item)));
    auto content = EntryContent::content(*item, model_.engine(), *type);
    if (!content) return failure(Status::notFound, "the stored content of entry " + item->id.string() + " is gone");
    // The bytes move into the answer's body, which then no longer depends on the entry or on later
    // changes to the history.
    if (auto* bytes = std::get_if<std::string>(&*content)) return withBytes(std::move(*bytes));
    // Opened now: a delete meanwhile leaves what was asked for readable to the end.
    auto file = std::make_shared<std::ifstream>(std::get<std::filesystem::path>(*content), std::ios::binary);
    if (!*file) return failure(Status::notFound, "the stored picture of entry " + item->id.string() + " is gone");
    return {{Status::ok, {}}, [file](std::string& out) {
                const std::size_t at = out.size();
                out.resize(at + chunkSize);
                file->read(out.data() + at, static_cast<std::streamsize>(chunkSize));
                // Cut back to what was really read. A file of 40000 bytes gives them all in the
                // first call, which also returns false because the read came up short.
                out.resize(at + static_cast<std::size_t>(std::max<std::streamsize>(file->gcount(), 0)));
                return static_cast<bool>(*file);
            }};
}

CommandServer::Answer CommandServer::copy(const Request& request, bool paste) {
    if (request.ids.size() != 1) return failure(Status::badRequest, "copy and paste take one id");
    const ClipItem* found = entry(request.ids.front());
    if (!found) return failure(Status::notFound, noEntry(request.ids.front()));
    const ClipItem item = *found;  // the list changes below
    // As a pick in the panel: the richest form on the clipboard, the entry to the top. A
    // picture whose file went from the data folder has nothing to copy: the clipboard is
    // left as it is, and the asker told.
    const auto representations = PasteService::representations(item, model_.engine(), false);
    if (representations.empty())
        return failure(Status::notFound, "entry " + request.ids.front() + " has nothing to copy: its picture is gone from the data folder");
    desktop_.pasteboard.write(representations);
    // Follows the write, since the change to skip is the one just made.
    desktop_.monitor.skipCurrentChange();
    // The engine is changed directly, past the model, so the model's list has to be reloaded and a
    // save scheduled here.
    model_.engine().markUsed(item.id, model_.clockNow());
    model_.reloadItems();
    model_.scheduleSave();
    if (!paste) return done();
    if (!model_.accessibilityTrusted())
        return done("copied; this desktop does not let Vellumor type the paste, so paste it yourself");
    QPointer<CommandServer> weak(this);
    QTimer::singleShot(pasteDelay, this, [weak] {
        if (!weak) return;
        // Asked when the timer fires and not when the request came, because the window in front
        // may have changed by then; the shortcut depends on that application.
        const auto target = weak->desktop_.applications.frontmost();
        PasteService::sendPaste(weak->desktop_.keys, PasteService::pasteShortcut(target, weak->desktop_.applications));
    });
    return done();
}

CommandServer::Answer CommandServer::add(const Request& request) {
    const std::string type = request.type.empty() ? "text/plain" : request.type;
    const bool picture = type == "image/png";
    // A text entry is given as plain text alone: the names that ask for it are the ones added as text.
    if (!picture && !EntryContent::typeFor(ClipItem{}, type))
        return failure(Status::refused, "add takes text (the default) or --type image/png, not " + type.substr(0, 100));
    const std::string& content = request.content;
    if (content.empty()) return failure(Status::refused, "nothing to add: the input is empty");
    const std::int64_t limit = picture ? Limits::maxImageBytes : Limits::maxTextBytes;
    if (static_cast<std::int64_t>(content.size()) > limit)
        return failure(Status::refused, "not added: larger than the copy limit of " + megabytes(limit));
    if (!picture && !Text::isWellFormedUTF8(content))
        return failure(Status::refused, "not added: the input is not UTF-8 text (a picture needs --type image/png)");
    // Compares the eight-byte signature that every PNG file starts with; the rest of the data is
    // not looked at here.
    if (picture && !content.starts_with("\x89PNG\r\n\x1a\n")) return failure(Status::refused, "not added: not a PNG picture");

    ClipboardSnapshot snapshot;
    // Shaped like a copy taken from the clipboard, so that the input goes through the same policy
    // and record call.
    snapshot.types = {picture ? Types::png : Types::string};
    if (picture) snapshot.imageData = std::vector<std::uint8_t>(content.begin(), content.end());
    else snapshot.string = content;
    snapshot.sourceAppName = commandLineSource;
    // The same rule as a copy: nothing is recorded while paused.
    const CaptureDecision decision = CapturePolicy::decide(snapshot.types, snapshot.sourceBundleID, model_.settings());
    if (!decision.isRecord())
        return failure(Status::refused, decision.ignoreReason == IgnoreReason::paused ? "not added: recording is paused"
                                                                                      : "not added");
    if (picture) {
        model_.record(std::move(snapshot));
        return done();  // prepared in the background, as a copied picture is
    }
    const std::string hash = ContentHash::text(content);
    model_.record(std::move(snapshot));
    const auto& items = model_.items();
    // The outcome is read from the top of the list: the text counts as added when the first entry
    // has its hash, and that entry's id is the answer.
    if (items.empty() || items.front().contentHash.string() != hash) return failure(Status::refused, "not added");
    return withBytes(items.front().id.string() + "\n");
}

CommandServer::Answer CommandServer::changeEach(const Request& request) {
    if (request.ids.empty()) return failure(Status::badRequest, "no id given");
    std::vector<std::string> unknown;
    // An unknown id does not stop the rest. Given a good, an unknown and a good id, both good ones
    // are changed and the answer is notFound, naming the unknown one. An id given twice to remove
    // is unknown the second time.
    for (const std::string& text : request.ids) {
        const ClipItem* item = entry(text);
        if (!item) {
            unknown.push_back(text.substr(0, longestID));
            continue;
        }
        // Copied because item points into the history, which the calls below change.
        const UUID id = item->id;
        // The model can only toggle, so it is called just when the state differs; pinning a pinned
        // entry leaves it pinned.
        if (request.command == Command::remove) model_.deleteItem(id);
        else if (item->isPinned != (request.command == Command::pin)) model_.togglePin(id);
    }
    if (unknown.empty()) return done();
    return failure(Status::notFound, (unknown.size() == 1 ? "no entry with id '" : "no entries with ids '") +
                                         joined(unknown) + "'");
}

CommandServer::Answer CommandServer::status() {
    const AppSettings& settings = model_.settings();
    std::string text = "running: yes\n";
    text += std::string("paused: ") + (settings.isPaused ? "yes" : "no") + "\n";
    text += "entries: " + std::to_string(model_.items().size()) + "\n";
    text += "pinned: " + std::to_string(model_.history().pinnedCount()) + "\n";
    text += "data folder: " + model_.store().directory.string() + "\n";
    // Sent as the body, as get sends an entry's text, and not as the header's message.
    return withBytes(std::move(text));
}

}  // namespace vellumor
