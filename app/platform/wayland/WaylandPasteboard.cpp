#include "app/platform/wayland/WaylandPasteboard.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <thread>

#include "app/platform/PasteboardTypes.h"
#include "app/platform/wayland/DataControlProtocol.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "app/platform/x11/ClipboardTargets.h"

namespace vellumor::platform {
namespace {

constexpr std::size_t readChunk = 64 * 1024;

WaylandPasteboard* self(void* data) { return static_cast<WaylandPasteboard*>(data); }

constexpr DataControlProtocol::OfferListener offerListener{
    [](void* data, wl_proxy* offer, const char* mimeType) { self(data)->onOfferedType(offer, mimeType); }};

constexpr DataControlProtocol::DeviceListener deviceListener{
    [](void* data, wl_proxy*, wl_proxy* offer) { self(data)->onDataOffer(offer); },
    [](void* data, wl_proxy*, wl_proxy* offer) { self(data)->onSelection(offer, Selection::clipboard); },
    [](void* data, wl_proxy*) { self(data)->onFinished(); },
    [](void* data, wl_proxy*, wl_proxy* offer) { self(data)->onSelection(offer, Selection::primary); }};

constexpr DataControlProtocol::SourceListener sourceListener{
    [](void* data, wl_proxy* source, const char* mimeType, std::int32_t fd) { self(data)->onSend(source, mimeType, fd); },
    [](void* data, wl_proxy* source) { self(data)->onCancelled(source); }};

// Writes one value to a pasting client on a thread of its own, so a client that reads
// slowly or never cannot hold up the event loop; gives up after `silence` without progress.
void serve(int fd, std::shared_ptr<const std::vector<PasteboardItem>> items, std::size_t index,
           std::chrono::milliseconds silence) {
    std::thread([fd, items = std::move(items), index, silence] {
        // A reader that closes early must give an error here, not end the program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        const Bytes& bytes = (*items)[index].data;
        std::size_t written = 0;
        while (written < bytes.size()) {
            pollfd writable{fd, POLLOUT, 0};
            if (::poll(&writable, 1, static_cast<int>(silence.count())) <= 0) break;
            const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
            if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }).detach();
}

bool isContent(const std::string& mimeType) {
    return mimeType != "x-kde-passwordManagerHint" && mimeType != PasteboardTypes::ownItem;
}

}  // namespace

WaylandPasteboard::WaylandPasteboard(WaylandConnection& connection, Bounds bounds,
                                     std::unique_ptr<FrontWindowSource> front, Selection which)
    : connection_(connection), bounds_(bounds), front_(std::move(front)), which_(which),
      protocol_(connection.dataControlProtocol()) {
    if (!connection_.dataControl() || !connection_.seat()) return;
    if (which_ == Selection::primary && wl_proxy_get_version(connection_.dataControl()) < protocol_->primarySelectionSince)
        return;
    // The device, and with it every offer it announces, lives on the announcement queue.
    connection_.onAnnouncementThread([this] {
        wl_proxy* manager = connection_.onAnnouncementQueue(connection_.dataControl());
        device_ = protocol_->getDataDevice(manager, connection_.seat());
        wl_proxy_wrapper_destroy(manager);
        DataControlProtocol::listen(device_, deviceListener, this);
    });
    // The current selection arrives now, so it counts as already there.
    connection_.syncAnnouncements();
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

WaylandPasteboard::~WaylandPasteboard() {
    connection_.onAnnouncementThread([this] {
        for (auto& [offer, types] : announced_) protocol_->destroyOffer(offer);
        announced_.clear();
        if (device_) protocol_->destroyDevice(device_);
        device_ = nullptr;
    });
    change_ = Change{};
    dropSource();
    connection_.flush();
}

void WaylandPasteboard::onDataOffer(wl_proxy* offer) {
    announced_[offer] = {};
    DataControlProtocol::listen(offer, offerListener, this);
}

void WaylandPasteboard::onOfferedType(wl_proxy* offer, const char* mimeType) {
    if (auto it = announced_.find(offer); it != announced_.end()) {
        auto& types = it->second;
        if (std::find(types.begin(), types.end(), mimeType) == types.end()) types.emplace_back(mimeType);
    }
}

void WaylandPasteboard::onSelection(wl_proxy* offer, Selection which) {
    if (which == which_) announce(offer);
    else drop(offer);
}

void WaylandPasteboard::announce(wl_proxy* offer) {
    Announcement announcement;
    announcement.serial = ++announcements_;
    if (offer) {
        // An offer gets no event after its selection: the event loop may destroy it.
        announcement.offer = Offer(offer, [destroy = protocol_->destroyOffer](wl_proxy* gone) { destroy(gone); });
        if (auto it = announced_.find(offer); it != announced_.end()) {
            announcement.mimeTypes = std::move(it->second);
            announced_.erase(it);
        }
        // Asked now, as the event is read off the socket, not when the event loop gets to it
        // (a slow owner can hold it for seconds); see the source for what it can promise.
        if (front_) announcement.front = front_->frontAtAnnouncement();
    }
    // Posted in the order of arrival, behind whatever else reached the event loop first (an
    // activation reported over the bus) and ahead of whatever came later.
    QMetaObject::invokeMethod(this, [this, announcement] { take(announcement); }, Qt::QueuedConnection);
}

void WaylandPasteboard::drop(wl_proxy* offer) {
    // The other selection is not watched here: its offers are dropped unread at once.
    if (!offer) return;
    announced_.erase(offer);
    protocol_->destroyOffer(offer);
}

void WaylandPasteboard::onFinished() {
    // The seat is gone: nothing more will be announced.
    QMetaObject::invokeMethod(
        this,
        [this] {
            connection_.onAnnouncementThread([this] {
                if (device_) protocol_->destroyDevice(device_);
                device_ = nullptr;
            });
        },
        Qt::QueuedConnection);
}

void WaylandPasteboard::take(Announcement announcement) {
    // The compositor answers our own set_selection requests in order.
    const bool own = ownSelectionsPending_ > 0;
    if (own) --ownSelectionsPending_;
    const bool emptied = !announcement.offer;
    const bool latest = announcement.serial == announcements_.load();
    Change gone = std::move(change_);
    beginChange(std::move(announcement), own);
    // A clipboard that becomes empty on its own means its owner went away (or cleared it).
    if (emptied && !own && !gone.own && which_ == Selection::clipboard) keepWhatWasRead(gone);
    // When a later change has been announced already, this content is gone: that one's
    // notice follows.
    if (!emptied && !own && latest && onChange_) onChange_();
}

void WaylandPasteboard::beginChange(Announcement announcement, bool own) {
    change_ = Change{};
    change_.count = ++count_;
    change_.offer = std::move(announcement.offer);
    change_.mimeTypes = std::move(announcement.mimeTypes);
    change_.own = own;
    change_.front = std::move(announcement.front);
}

std::optional<ChangeOrigin> WaylandPasteboard::changeOrigin() {
    if (!front_ || change_.own || !change_.offer) return std::nullopt;
    if (!change_.origin) {
        // Data control names no owner; the window in front stands for the application.
        ChangeOrigin origin;
        if (change_.front)
            origin.front = runningApplication(entries_, change_.front->facts, change_.front->windowToken);
        change_.origin = std::move(origin);
    }
    return change_.origin;
}

void WaylandPasteboard::keepWhatWasRead(const Change& gone) {
    std::vector<PasteboardItem> kept;
    for (const auto& mimeType : gone.mimeTypes) {
        auto it = gone.values.find(mimeType);
        if (isContent(mimeType) && it != gone.values.end() && it->second) kept.push_back({mimeType, *it->second});
    }
    if (kept.empty()) return;
    // Marked as ours, so it is not recorded a second time.
    kept.push_back({PasteboardTypes::ownItem, {}});
    own(std::move(kept));
}

std::int64_t WaylandPasteboard::changeCount() { return count_; }

std::optional<Bytes> WaylandPasteboard::readTarget(const std::string& mimeType) {
    if (auto it = change_.values.find(mimeType); it != change_.values.end()) return it->second;
    std::optional<Bytes> value;
    if (change_.own && served_) {
        for (const auto& item : *served_)
            if (item.type == mimeType) value = item.data;
    } else if (change_.offer) {
        value = receive(mimeType);
    }
    change_.values[mimeType] = value;
    return value;
}

std::optional<Bytes> WaylandPasteboard::receive(const std::string& mimeType) {
    if (change_.ownerSilent) return std::nullopt;
    if (std::find(change_.mimeTypes.begin(), change_.mimeTypes.end(), mimeType) == change_.mimeTypes.end())
        return std::nullopt;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
    protocol_->receive(change_.offer.get(), mimeType.c_str(), fds[1]);
    ::close(fds[1]);
    connection_.flush();
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);

    const auto now = Clock::now();
    if (change_.deadline == Clock::time_point{}) change_.deadline = now + bounds_.total;
    Bytes bytes;
    std::optional<Bytes> result;
    while (true) {
        const auto wait = std::min(Clock::now() + bounds_.silence, change_.deadline) - Clock::now();
        const auto waitMs = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(wait).count());
        pollfd readable{fds[0], POLLIN, 0};
        const int ready = ::poll(&readable, 1, static_cast<int>(waitMs));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            // An owner that stops writing is not asked again for this change.
            change_.ownerSilent = true;
            break;
        }
        const std::size_t start = bytes.size();
        bytes.resize(start + readChunk);
        const ssize_t n = ::read(fds[0], bytes.data() + start, readChunk);
        bytes.resize(start + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n < 0) break;
        if (n == 0) {
            result = std::move(bytes);
            break;
        }
        if (bytes.size() > ClipboardTargets::largestValue) break;
    }
    ::close(fds[0]);
    return result;
}

void WaylandPasteboard::write(const std::vector<PasteboardItem>& items) {
    own(ClipboardTargets::targetsForWrite(items));
}

void WaylandPasteboard::own(std::vector<PasteboardItem> targets) {
    if (!device_) return;
    dropSource();
    source_ = protocol_->createDataSource(connection_.dataControl());
    DataControlProtocol::listen(source_, sourceListener, this);
    for (const auto& target : targets) protocol_->offer(source_, target.type.c_str());
    served_ = std::make_shared<const std::vector<PasteboardItem>>(std::move(targets));
    setSelection(source_);
}

void WaylandPasteboard::setSelection(wl_proxy* source) {
    (which_ == Selection::primary ? protocol_->setPrimarySelection : protocol_->setSelection)(device_, source);
    ++ownSelectionsPending_;
    connection_.flush();
}

void WaylandPasteboard::clear() {
    if (!device_) return;
    dropSource();
    setSelection(nullptr);
}

void WaylandPasteboard::onSend(wl_proxy* source, const char* mimeType, int fd) {
    if (source == source_ && served_) {
        for (std::size_t i = 0; i < served_->size(); ++i)
            if ((*served_)[i].type == mimeType) return serve(fd, served_, i, bounds_.silence);
    }
    ::close(fd);
}

void WaylandPasteboard::onCancelled(wl_proxy* source) {
    // Another client took the selection: ours is served no longer.
    if (source == source_) {
        source_ = nullptr;
        served_.reset();
    }
    protocol_->destroySource(source);
}

void WaylandPasteboard::dropSource() {
    if (source_) protocol_->destroySource(source_);
    source_ = nullptr;
}

}  // namespace vellumor::platform
