#include "app/platform/x11/X11Pasteboard.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/platform/x11/ClipboardTargets.h"

namespace vellumor::platform {
namespace {

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

// While this process owns the clipboard the other side of a transfer would be our own
// event loop, which is busy waiting: read what we offered directly.
const QMimeData* ownContent() {
    return clipboard()->ownsClipboard() ? clipboard()->mimeData(QClipboard::Clipboard) : nullptr;
}

}  // namespace

X11Pasteboard::X11Pasteboard(SelectionReader::Bounds bounds) : reader_(bounds) {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        // Our own writes go through Qt's connection; they are counted as they are made.
        const std::uint32_t own = xcb_get_setup(x11->connection())->resource_id_base;
        watcher_ = std::make_unique<SelectionWatcher>(own, [this](SelectionWatcher::Notice notice) {
            const std::uint64_t serial = ++notices_;
            QMetaObject::invokeMethod(
                this, [this, serial, notice = std::move(notice)]() mutable { noticed(serial, std::move(notice)); },
                Qt::QueuedConnection);
        });
        if (watcher_->isWatching()) return;
        watcher_.reset();
    }
    // Without a watcher Qt's notice counts the changes, and who made one is not known.
    connect(clipboard(), &QClipboard::dataChanged, this, [this] { ++count_; });
}

X11Pasteboard::~X11Pasteboard() = default;

std::int64_t X11Pasteboard::changeCount() { return count_; }

void X11Pasteboard::noticed(std::uint64_t serial, SelectionWatcher::Notice notice) {
    origin_ = Origin{++count_, serial, std::move(notice), std::nullopt};
    // When a later owner has been announced already, this content is gone: that notice
    // follows, and reads what is there then.
    if (serial == notices_.load() && onChange_) onChange_();
}

bool X11Pasteboard::isChangeCurrent() {
    // Our own writes, and changes nobody announced, have nothing to compare with.
    if (!watcher_ || origin_.count != count_) return true;
    if (origin_.serial != notices_.load()) return false;
    // The watcher may not have heard yet of an owner that took over during the reads; the
    // server, asked after them, has.
    const std::optional<std::uint32_t> owner = reader_.owner();
    const std::uint32_t announced = origin_.notice.ownerWindow;
    return announced == 0 ? !owner : owner == announced;
}

void X11Pasteboard::countOwnChange() {
    if (watcher_) ++count_;
}

std::optional<ChangeOrigin> X11Pasteboard::changeOrigin() {
    if (origin_.count != count_) return std::nullopt;
    if (!origin_.named) {
        ChangeOrigin named;
        if (origin_.notice.front) named.front = X11Windows::application(*origin_.notice.front, entries_);
        const auto& owner = origin_.notice.owner;
        const auto& front = origin_.notice.front;
        if (owner) named.owner = front && front->id == owner->id ? named.front
                                                                 : X11Windows::application(*owner, entries_);
        origin_.named = std::move(named);
    }
    return origin_.named;
}

void X11Pasteboard::startChangeIfNeeded() {
    if (change_.count == count_) return;
    change_ = Change{count_, std::nullopt, {}};
    reader_.beginChange();
}

const std::vector<std::string>& X11Pasteboard::offeredTargets() {
    startChangeIfNeeded();
    if (change_.targets) return *change_.targets;
    if (const QMimeData* own = ownContent()) {
        std::vector<std::string> formats;
        for (const QString& format : own->formats()) formats.push_back(format.toStdString());
        change_.targets = std::move(formats);
    } else {
        change_.targets = reader_.targets().value_or(std::vector<std::string>{});
    }
    return *change_.targets;
}

std::optional<Bytes> X11Pasteboard::readTarget(const std::string& target) {
    startChangeIfNeeded();
    if (auto it = change_.values.find(target); it != change_.values.end()) return it->second;
    std::optional<Bytes> value;
    if (const QMimeData* own = ownContent()) {
        const QString format = QString::fromStdString(target);
        if (own->hasFormat(format)) {
            const QByteArray bytes = own->data(format);
            value = Bytes(bytes.begin(), bytes.end());
        }
    } else {
        value = reader_.read(target);
    }
    change_.values[target] = value;
    return value;
}

ClipboardTargets::TargetReader X11Pasteboard::reader() {
    return [this](const std::string& target) { return readTarget(target); };
}

std::vector<std::string> X11Pasteboard::types() {
    return ClipboardTargets::typesForTargets(offeredTargets(), reader());
}

std::optional<std::string> X11Pasteboard::string(const std::string& type) {
    return ClipboardTargets::readText(type, offeredTargets(), reader());
}

std::optional<Bytes> X11Pasteboard::data(const std::string& type) {
    auto value = ClipboardTargets::readType(type, offeredTargets(), reader());
    if (!value) return std::nullopt;
    return std::move(value->second);
}

std::vector<std::string> X11Pasteboard::fileURLs() {
    return ClipboardTargets::readFileURLs(offeredTargets(), reader());
}

void X11Pasteboard::write(const std::vector<PasteboardItem>& items) {
    auto* content = new QMimeData;
    for (const auto& [target, bytes] : ClipboardTargets::targetsForWrite(items))
        content->setData(QString::fromStdString(target),
                         QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size())));
    clipboard()->setMimeData(content, QClipboard::Clipboard);
    countOwnChange();
}

void X11Pasteboard::clear() {
    clipboard()->clear(QClipboard::Clipboard);
    countOwnChange();
}

}  // namespace vellumor::platform
