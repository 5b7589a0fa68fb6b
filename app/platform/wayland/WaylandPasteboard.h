// The Wayland clipboard through the data-control protocol, which lets a client without a
// window watch and own the selection. A change is announced with its MIME types before
// anything is read; reads are bounded like the X11 reader's, so an owner that never
// writes cannot freeze the event loop. Our own writes are served by this object until
// another client takes the selection, and content that was read is kept on the clipboard
// when the client that copied it exits.
#pragma once

#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/Pasteboard.h"
#include "app/platform/x11/ClipboardTargets.h"
#include "app/platform/x11/SelectionReader.h"

struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace vellumor::platform {

class WaylandConnection;

class WaylandPasteboard final : public QObject, public Pasteboard {
public:
    using Bounds = SelectionReader::Bounds;

    WaylandPasteboard(WaylandConnection& connection, Bounds bounds = {});
    ~WaylandPasteboard() override;

    // False when the compositor offers no data-control or no seat.
    bool isWatching() const { return device_ != nullptr; }

    std::int64_t changeCount() override;
    std::vector<std::string> types() override;
    std::optional<std::string> string(const std::string& type) override;
    std::optional<Bytes> data(const std::string& type) override;
    std::vector<std::string> fileURLs() override;
    void write(const std::vector<PasteboardItem>& items) override;
    void clear() override;
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    bool announcesChanges() const override { return isWatching(); }

    // Protocol callbacks; public for the C listener tables only.
    void onDataOffer(zwlr_data_control_offer_v1* offer);
    void onOfferedType(zwlr_data_control_offer_v1* offer, const char* mimeType);
    void onSelection(zwlr_data_control_offer_v1* offer);
    void onPrimarySelection(zwlr_data_control_offer_v1* offer);
    void onFinished();
    void onSend(zwlr_data_control_source_v1* source, const char* mimeType, int fd);
    void onCancelled(zwlr_data_control_source_v1* source);

private:
    using Clock = std::chrono::steady_clock;

    // What one selection offers, and what has been read of it.
    struct Change {
        std::int64_t count = 0;
        zwlr_data_control_offer_v1* offer = nullptr;
        std::vector<std::string> mimeTypes;
        bool own = false;
        std::map<std::string, std::optional<Bytes>> values;
        Clock::time_point deadline{};
        bool ownerSilent = false;
    };

    void dispatchPending();
    void beginChange(zwlr_data_control_offer_v1* offer, bool own);
    std::optional<Bytes> read(const std::string& mimeType);
    std::optional<Bytes> receive(const std::string& mimeType);
    ClipboardTargets::TargetReader reader();
    void own(std::vector<PasteboardItem> targets);
    void keepWhatWasRead(const Change& gone);
    void dropSource();

    WaylandConnection& connection_;
    Bounds bounds_;
    zwlr_data_control_device_v1* device_ = nullptr;
    // Offers announced and not yet made the selection, with their types so far.
    std::map<zwlr_data_control_offer_v1*, std::vector<std::string>> announced_;
    std::int64_t count_ = 0;
    Change change_;
    zwlr_data_control_source_v1* source_ = nullptr;
    std::shared_ptr<const std::vector<PasteboardItem>> served_;
    // Selections we set whose announcement has not come back yet.
    int ownSelectionsPending_ = 0;
    std::function<void()> onChange_;
};

}  // namespace vellumor::platform
