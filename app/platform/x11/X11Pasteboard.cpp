#include "app/platform/x11/X11Pasteboard.h"

#include <xcb/xcb.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "app/platform/x11/ClipboardTargets.h"

namespace vellumor::platform {
namespace {

QClipboard* clipboard() { return QGuiApplication::clipboard(); }

}  // namespace

X11Pasteboard::X11Pasteboard(SelectionReader::Bounds bounds, Selection which)
    : mode_(which == Selection::primary ? QClipboard::Selection : QClipboard::Clipboard), reader_(bounds, which) {
    if (auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr) {
        // Our own writes go through Qt's connection; they are counted as they are made.
        ownResourceBase_ = xcb_get_setup(x11->connection())->resource_id_base;
        resourceMask_ = xcb_get_setup(x11->connection())->resource_id_mask;
        watcher_ = std::make_unique<SelectionWatcher>(
            ownResourceBase_,
            [this] {
                heard_ = {++notices_, changesWanted_.load()};
                // The names of what is offered are not content: they are asked for at once,
                // while who made the change is looked up.
                if (heard_.askedAhead) reader_.askTargetsAhead(heard_.serial);
            },
            [this](SelectionWatcher::Notice notice) {
                QMetaObject::invokeMethod(
                    this, [this, heard = heard_, notice = std::move(notice)]() mutable { noticed(heard, std::move(notice)); },
                    Qt::QueuedConnection);
            },
            which);
        if (watcher_->isWatching()) return;
        watcher_.reset();
    }
    // Without a watcher Qt's notice counts the changes, and who made one is not known.
    connect(clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode == mode_) ++count_;
    });
}

X11Pasteboard::~X11Pasteboard() = default;

std::int64_t X11Pasteboard::changeCount() { return count_; }

void X11Pasteboard::noticed(Heard heard, SelectionWatcher::Notice notice) {
    origin_ = Origin{++count_, heard, std::move(notice), std::nullopt};
    // When a later owner has been announced already, this content is gone: that notice
    // follows, and reads what is there then.
    if (heard.serial == notices_.load() && onChange_) onChange_();
}

bool X11Pasteboard::isChangeCurrent() {
    // Our own writes, and changes nobody announced, have nothing to compare with.
    if (!watcher_ || origin_.count != count_) return true;
    if (change_.count == count_ && change_.overtaken) return false;
    // The watcher may not have heard yet of an owner that took over during the reads; the
    // server, asked after them, has.
    if (holder() != Holder::overtaker) return true;
    dropOvertakenChange();
    return false;
}

bool X11Pasteboard::isOurs(std::uint32_t window) const {
    return ownResourceBase_ != 0 && (window & ~resourceMask_) == (ownResourceBase_ & ~resourceMask_);
}

X11Pasteboard::Holder X11Pasteboard::holder() {
    const std::optional<std::uint32_t> owner = reader_.owner();
    // An announced change is read only from the owner it was announced with, and only
    // while no later owner has been announced: anyone else was judged by nobody.
    if (watcher_ && origin_.count == count_) {
        const std::uint32_t announced = origin_.notice.ownerWindow;
        if (origin_.heard.serial != notices_.load() || owner.value_or(0) != announced) return Holder::overtaker;
        return announced == 0 ? Holder::nobody : Holder::announced;
    }
    if (!owner) return Holder::nobody;
    return isOurs(*owner) ? Holder::us : Holder::other;
}

void X11Pasteboard::dropOvertakenChange() {
    change_ = Change{count_, std::vector<std::string>{}, {}, true};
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
    change_ = Change{count_, std::nullopt, {}, false};
    reader_.beginChange();
}

const std::vector<std::string>& X11Pasteboard::offeredTargets() {
    startChangeIfNeeded();
    if (change_.targets) return *change_.targets;
    switch (holder()) {
    case Holder::overtaker:
        dropOvertakenChange();
        break;
    case Holder::us: {
        // Our own event loop would serve a transfer, and it is busy here: what we gave Qt
        // is read where it lies. Something else of ours that Qt serves is not looked at.
        std::vector<std::string> formats;
        if (written_)
            for (const QString& format : written_->formats()) formats.push_back(format.toStdString());
        change_.targets = std::move(formats);
        break;
    }
    case Holder::nobody:
        change_.targets = std::vector<std::string>{};
        break;
    case Holder::announced:
        change_.targets =
            (origin_.heard.askedAhead ? reader_.targetsAskedAhead(origin_.heard.serial) : reader_.targets())
                .value_or(std::vector<std::string>{});
        break;
    case Holder::other:
        change_.targets = reader_.targets().value_or(std::vector<std::string>{});
        break;
    }
    return *change_.targets;
}

std::optional<Bytes> X11Pasteboard::readTarget(const std::string& target) {
    startChangeIfNeeded();
    if (change_.overtaken) return std::nullopt;
    if (auto it = change_.values.find(target); it != change_.values.end()) return it->second;
    std::optional<Bytes> value;
    switch (holder()) {
    case Holder::overtaker:
        dropOvertakenChange();
        return std::nullopt;
    case Holder::us:
        if (const QString format = QString::fromStdString(target); written_ && written_->hasFormat(format)) {
            const QByteArray bytes = written_->data(format);
            value = Bytes(bytes.begin(), bytes.end());
        }
        break;
    case Holder::nobody:
        break;
    case Holder::announced:
    case Holder::other:
        value = reader_.read(target);
        break;
    }
    change_.values[target] = value;
    return value;
}

void X11Pasteboard::write(const std::vector<PasteboardItem>& items) {
    auto* content = new QMimeData;
    for (const auto& [target, bytes] : ClipboardTargets::targetsForWrite(items))
        content->setData(QString::fromStdString(target),
                         QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                    static_cast<qsizetype>(bytes.size())));
    clipboard()->setMimeData(content, mode_);
    written_ = content;
    countOwnChange();
}

void X11Pasteboard::clear() {
    clipboard()->clear(mode_);
    countOwnChange();
}

}  // namespace vellumor::platform
