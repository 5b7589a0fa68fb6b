// The clipboard on GNOME, through our GNOME Shell extension: each change is announced with
// its MIME types and the window that made it, before anything is read; a type is read
// only when asked, through a pipe the extension fills, within a size limit and fixed
// deadlines, so an owner that never answers can hold up one capture and nothing more.
// The mouse selection is watched the same way, and only while one of these is made for
// it: the extension follows it for the program as long as it lives.
#pragma once

#include <QObject>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/DesktopEntryCache.h"
#include "app/platform/TargetedPasteboard.h"
#include "app/platform/gnome/GnomeBridge.h"
#include "app/platform/x11/SelectionReader.h"

namespace vellumor::platform {

class GnomePasteboard final : public QObject, public TargetedPasteboard {
public:
    // How long one read may go without a byte, and all reads of one change together.
    using Bounds = SelectionReader::Bounds;

    explicit GnomePasteboard(GnomeBridge& bridge, Bounds bounds = {}, Selection selection = Selection::clipboard);
    ~GnomePasteboard() override;
    GnomePasteboard(const GnomePasteboard&) = delete;
    GnomePasteboard& operator=(const GnomePasteboard&) = delete;

    std::int64_t changeCount() override;
    // The clipboard only: the mouse selection is watched, never set.
    void write(const std::vector<PasteboardItem>& items) override;
    void clear() override;
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    std::optional<ChangeOrigin> changeOrigin() override;
    bool announcesChanges() const override { return true; }
    bool isChangeCurrent() override;

private:
    using Clock = std::chrono::steady_clock;

    struct Change {
        std::int64_t count = 0;
        std::uint64_t serial = 0;
        std::vector<std::string> mimeTypes;
        std::optional<ChangeOrigin> origin;
        // Our own write: read back from what we wrote, never from the shell.
        std::shared_ptr<const std::vector<PasteboardItem>> own;
        std::map<std::string, std::optional<Bytes>> values;
        Clock::time_point deadline{};
        bool ownerSilent = false;
        bool overtaken = false;  // the shell had a newer change when we read it
    };

    void onNotice(const GnomeClipboardNotice& notice);
    void watchPrimary(bool watch);
    const std::vector<std::string>& offeredTargets() override { return change_.mimeTypes; }
    std::optional<Bytes> readTarget(const std::string& mimeType) override;
    std::optional<Bytes> receive(const std::string& mimeType);

    GnomeBridge& bridge_;
    Bounds bounds_;
    Selection selection_;
    QMetaObject::Connection reconnected_;
    DesktopEntryCache entries_;
    std::int64_t count_ = 0;
    Change change_;
    std::int64_t readCount_ = 0;  // the change whose content was read last
    std::function<void()> onChange_;
};

}  // namespace vellumor::platform
