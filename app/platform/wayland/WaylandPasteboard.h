// The Wayland clipboard through a data-control protocol (the standard one or wlroots'
// own), which lets a client without a window watch and own the selection. A change is announced with its MIME types before
// anything is read; reads are bounded like the X11 reader's, so an owner that never
// writes cannot freeze the event loop. Our own writes are served by this object until
// another client takes the selection, and content that was read is kept on the clipboard
// when the client that copied it exits.
//
// The selection is watched on the connection's own thread: each change is noted there as
// the compositor's event is read, with the window in front at that moment when a source
// can tell it, and handed to the event loop in the order it arrived.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/DesktopEntryCache.h"
#include "app/platform/TargetedPasteboard.h"
#include "app/platform/wayland/FrontWindowSource.h"
#include "app/platform/x11/SelectionReader.h"

struct wl_proxy;

namespace vellumor::platform {

class WaylandConnection;
struct DataControlProtocol;

class WaylandPasteboard final : public QObject, public TargetedPasteboard {
public:
    using Bounds = SelectionReader::Bounds;

    // `front` names the window in front at each change; without one, changes come with no
    // origin and the application backend is asked at the notice.
    // `which`: the clipboard, or the mouse selection (the primary selection, which the
    // protocols carry from wlroots' version 2 and the standard one's first).
    WaylandPasteboard(WaylandConnection& connection, Bounds bounds = {},
                      std::unique_ptr<FrontWindowSource> front = nullptr, Selection which = Selection::clipboard);
    ~WaylandPasteboard() override;

    // False when the compositor offers no data-control (with the primary selection, when
    // that is watched) or no seat.
    bool isWatching() const { return device_ != nullptr; }

    std::int64_t changeCount() override;
    void write(const std::vector<PasteboardItem>& items) override;
    void clear() override;
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    std::optional<ChangeOrigin> changeOrigin() override;
    bool announcesChanges() const override { return isWatching(); }

    // Protocol callbacks; public for the C listener tables only. The device's and its
    // offers' are called on the connection's thread, the sources' from the event loop.
    void onDataOffer(wl_proxy* offer);
    void onOfferedType(wl_proxy* offer, const char* mimeType);
    void onSelection(wl_proxy* offer, Selection which);
    void onFinished();
    void onSend(wl_proxy* source, const char* mimeType, int fd);
    void onCancelled(wl_proxy* source);

private:
    using Clock = std::chrono::steady_clock;
    using Offer = std::shared_ptr<wl_proxy>;

    // A new selection as the connection's thread heard of it.
    struct Announcement {
        std::uint64_t serial = 0;  // counts the announcements, in order
        Offer offer;               // none when the clipboard emptied
        std::vector<std::string> mimeTypes;
        std::optional<FrontView> front;
    };

    // What one selection offers, and what has been read of it.
    struct Change {
        std::int64_t count = 0;
        Offer offer;
        std::vector<std::string> mimeTypes;
        bool own = false;
        std::optional<FrontView> front;
        std::optional<ChangeOrigin> origin;  // `front` named, when first asked
        std::map<std::string, std::optional<Bytes>> values;
        Clock::time_point deadline{};
        bool ownerSilent = false;
    };

    void announce(wl_proxy* offer);
    void drop(wl_proxy* offer);
    void take(Announcement announcement);
    void setSelection(wl_proxy* source);
    void beginChange(Announcement announcement, bool own);
    const std::vector<std::string>& offeredTargets() override { return change_.mimeTypes; }
    std::optional<Bytes> readTarget(const std::string& mimeType) override;
    std::optional<Bytes> receive(const std::string& mimeType);
    void own(std::vector<PasteboardItem> targets);
    void keepWhatWasRead(const Change& gone);
    void dropSource();

    WaylandConnection& connection_;
    Bounds bounds_;
    std::unique_ptr<FrontWindowSource> front_;
    DesktopEntryCache entries_;
    Selection which_;
    const DataControlProtocol* protocol_ = nullptr;
    wl_proxy* device_ = nullptr;
    // Offers announced and not yet made the selection, with their types so far; only the
    // connection's thread touches them.
    std::map<wl_proxy*, std::vector<std::string>> announced_;
    std::atomic<std::uint64_t> announcements_{0};
    std::int64_t count_ = 0;
    Change change_;
    wl_proxy* source_ = nullptr;
    std::shared_ptr<const std::vector<PasteboardItem>> served_;
    // Selections we set whose announcement has not come back yet.
    int ownSelectionsPending_ = 0;
    std::function<void()> onChange_;
};

}  // namespace vellumor::platform
