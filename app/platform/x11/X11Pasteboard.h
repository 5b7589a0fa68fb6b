// The X11 CLIPBOARD selection, or PRIMARY (the mouse selection). A SelectionWatcher announces each change with the
// application that made it, Qt serves our writes, reads of other owners go through a
// SelectionReader (never through Qt, whose reader has no bounds), and what one change
// offers is read at most once.
#pragma once

#include <QClipboard>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "app/platform/DesktopEntryCache.h"
#include "app/platform/TargetedPasteboard.h"
#include "app/platform/x11/SelectionReader.h"
#include "app/platform/x11/SelectionWatcher.h"

namespace vellumor::platform {

class X11Pasteboard final : public QObject, public TargetedPasteboard {
public:
    explicit X11Pasteboard(SelectionReader::Bounds bounds = {}, Selection which = Selection::clipboard);
    ~X11Pasteboard() override;

    std::int64_t changeCount() override;
    void write(const std::vector<PasteboardItem>& items) override;
    void clear() override;
    void setOnChange(std::function<void()> onChange) override { onChange_ = std::move(onChange); }
    void setChangesWanted(bool wanted) override { changesWanted_ = wanted; }
    std::optional<ChangeOrigin> changeOrigin() override;
    bool announcesChanges() const override { return watcher_ != nullptr; }
    bool isChangeCurrent() override;

private:
    struct Change {
        std::int64_t count = -1;
        std::optional<std::vector<std::string>> targets;
        std::map<std::string, std::optional<Bytes>> values;
        // Another owner took over: nothing more is read, and what was read is gone.
        bool overtaken = false;
    };

    // Who holds the clipboard now, as the X server answers, against the present change.
    enum class Holder { nobody, us, announced, other, overtaker };

    // A change as the watcher first heard of it.
    struct Heard {
        std::uint64_t serial = 0;  // the watcher's count of notices
        bool askedAhead = false;   // whether the owner was asked for its targets then
    };

    // The change as the watcher noted it, named with desktop entries when first asked.
    struct Origin {
        std::int64_t count = -1;
        Heard heard;
        SelectionWatcher::Notice notice;
        std::optional<ChangeOrigin> named;
    };

    void noticed(Heard heard, SelectionWatcher::Notice notice);
    void countOwnChange();
    void startChangeIfNeeded();
    Holder holder();
    bool isOurs(std::uint32_t window) const;
    void dropOvertakenChange();
    const std::vector<std::string>& offeredTargets() override;
    std::optional<Bytes> readTarget(const std::string& target) override;

    QClipboard::Mode mode_;
    SelectionReader reader_;
    // Windows of Qt's X connection, which serves our writes: its resource id base and mask.
    std::uint32_t ownResourceBase_ = 0, resourceMask_ = 0;
    // What we gave Qt to serve; Qt deletes it once another owner takes over or we write again.
    QPointer<QMimeData> written_;
    std::int64_t count_ = 0;
    // Notices the watcher has heard of, counted on its thread as they arrive.
    std::atomic<std::uint64_t> notices_{0};
    // The change being noticed, on the watcher's thread only.
    Heard heard_;
    std::atomic<bool> changesWanted_{false};
    Change change_;
    Origin origin_;
    DesktopEntryCache entries_;
    std::function<void()> onChange_;
    // Last, so that its thread has stopped before anything it reports to is gone.
    std::unique_ptr<SelectionWatcher> watcher_;
};

}  // namespace vellumor::platform
