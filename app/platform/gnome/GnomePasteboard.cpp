/*
 * Follows the clipboard or the mouse selection through the bridge's notices and reads its content
 * through a pipe that the extension writes to. A notice of new or emptied content, a write or a
 * clear starts a fresh change_ and raises the count; the values read, the deadline and the failure
 * marks belong to that one change. Reads of our own write are answered from memory, others by a
 * Read call that carries the change's serial. Notices wait in the event queue, so the count and
 * the currency check deliver them first.
 */
#include "app/platform/gnome/GnomePasteboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDBusUnixFileDescriptor>
#include <algorithm>
#include <cerrno>

#include "app/platform/PasteboardTypes.h"
#include "app/platform/gnome/GnomeWindows.h"
#include "app/platform/x11/ClipboardTargets.h"

namespace vellumor::platform {
namespace {

constexpr std::size_t readChunk = 64 * 1024;
// How often a read looks whether the extension has answered.
constexpr int answerLookMs = 10;
constexpr int writeTimeoutMs = 2000;

// GNOME Shell offers one type per source: the one the most applications paste.
const std::vector<std::string>& writtenFirst() {
    static const std::vector<std::string> types{"text/plain;charset=utf-8", "image/png", "text/uri-list"};
    return types;
}

// Owns both ends and closes what is left of them on each way out of a read. An end at -1 is not
// open, which is also how a failed pipe2 shows.
class Pipe {
public:
    Pipe() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return;
        readEnd = fds[0];
        writeEnd = fds[1];
        ::fcntl(readEnd, F_SETFL, ::fcntl(readEnd, F_GETFL) | O_NONBLOCK);
    }
    ~Pipe() {
        if (readEnd >= 0) ::close(readEnd);
        if (writeEnd >= 0) ::close(writeEnd);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    int readEnd = -1, writeEnd = -1;
};

// more: nothing to read now, but a write end is still open; end: all write ends are closed;
// failed: a read error or too large a value.
enum class Drained { more, end, failed };

// Reads what the pipe holds now; a value past the largest fails.
Drained drain(int fd, Bytes& bytes) {
    while (true) {
        const std::size_t start = bytes.size();
        bytes.resize(start + readChunk);
        const ssize_t n = ::read(fd, bytes.data() + start, readChunk);
        // The buffer is cut back to what was read: with 65536 bytes held and 100 read it ends at
        // 65636, and an error adds nothing.
        bytes.resize(start + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EAGAIN ? Drained::more : Drained::failed;
        if (n == 0) return Drained::end;
        if (bytes.size() > ClipboardTargets::largestValue) return Drained::failed;
    }
}

}  // namespace

GnomePasteboard::GnomePasteboard(GnomeBridge& bridge, Bounds bounds, Selection selection)
    : bridge_(bridge), bounds_(bounds), selection_(selection) {
    auto onChange = [this](const GnomeClipboardNotice& notice) { onNotice(notice); };
    if (selection_ == Selection::clipboard) {
        bridge_.onClipboardChanged = std::move(onChange);
        return;
    }
    bridge_.onPrimaryChanged = std::move(onChange);
    // An extension enabled again has forgotten that we asked.
    reconnected_ = connect(&bridge_, &GnomeBridge::connected, this, [this] { watchPrimary(true); });
    // Does nothing while the bridge is not connected; the handler above then asks once it is.
    watchPrimary(true);
}

GnomePasteboard::~GnomePasteboard() {
    if (selection_ == Selection::clipboard) {
        // The callback held by the bridge captures this object, so it has to go before the object
        // does.
        bridge_.onClipboardChanged = {};
        return;
    }
    disconnect(reconnected_);
    bridge_.onPrimaryChanged = {};
    // Without the application object the bus is gone too, and the extension stops
    // following the selection for a program that left.
    if (QCoreApplication::instance()) watchPrimary(false);
}

void GnomePasteboard::watchPrimary(bool watch) {
    if (bridge_.isConnected()) bridge_.call(QStringLiteral("WatchPrimary"), {watch});
}

void GnomePasteboard::onNotice(const GnomeClipboardNotice& notice) {
    if (notice.kind == "own") {
        // The shell now holds what we wrote.
        if (change_.own) change_.serial = notice.serial;
        return;
    }
    if (notice.kind == "restated") {
        // The same content announced again (mutter keeps a copy when its owner exits):
        // judged already, at its first announcement.
        change_.serial = notice.serial;
        return;
    }
    // Drops the cached values, the deadline and the failure marks of the change before. Emptied or
    // locked content is counted as well, but lists no types and calls no listener.
    change_ = Change{};
    change_.count = ++count_;
    change_.serial = notice.serial;
    if (notice.kind != "new") return;
    // Nothing is read while the screen is locked.
    if (notice.origin.value(QStringLiteral("locked")).toBool()) return;
    change_.mimeTypes = notice.mimeTypes;
    auto window = GnomeWindows::application(notice.origin, entries_);
    change_.origin = ChangeOrigin{window, window};
    // Told after this call has been answered, never from inside it.
    QMetaObject::invokeMethod(this, [this] { if (onChange_) onChange_(); }, Qt::QueuedConnection);
}

std::int64_t GnomePasteboard::changeCount() {
    bridge_.deliverArrived();
    return count_;
}

std::optional<ChangeOrigin> GnomePasteboard::changeOrigin() {
    if (change_.own) return std::nullopt;
    return change_.origin;
}

bool GnomePasteboard::isChangeCurrent() {
    bridge_.deliverArrived();
    // readCount_ is the change last asked of the extension, 0 before the first. A read made at
    // count 5 is no longer current once a notice has raised the count to 6.
    if (readCount_ != 0 && readCount_ != count_) return false;
    return !change_.overtaken;
}

std::optional<Bytes> GnomePasteboard::readTarget(const std::string& mimeType) {
    // A failed read is kept as an empty value too, so the same type is not asked for twice within
    // one change.
    if (auto it = change_.values.find(mimeType); it != change_.values.end()) return it->second;
    std::optional<Bytes> value;
    if (change_.own) {
        for (const auto& item : *change_.own)
            if (item.type == mimeType) value = item.data;
    } else {
        value = receive(mimeType);
    }
    change_.values[mimeType] = value;
    return value;
}

std::optional<Bytes> GnomePasteboard::receive(const std::string& mimeType) {
    if (change_.ownerSilent || change_.overtaken || !bridge_.isConnected()) return std::nullopt;
    if (std::find(change_.mimeTypes.begin(), change_.mimeTypes.end(), mimeType) == change_.mimeTypes.end())
        return std::nullopt;
    readCount_ = change_.count;
    const auto start = Clock::now();
    // The first read sets one deadline for all types of this change: with a total of 500 ms, a
    // second read starting 300 ms later has 200 ms left.
    if (change_.deadline == Clock::time_point{}) change_.deadline = start + bounds_.total;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(change_.deadline - start);
    if (left.count() <= 0) return std::nullopt;

    Pipe pipe;
    if (pipe.readEnd < 0) return std::nullopt;
    // The extension is told the time left and the bus waits a second longer, 1200 ms for 200,
    // which leaves room for the extension's own error to arrive.
    QDBusPendingCall answer = bridge_.callLater(
        QStringLiteral("Read"),
        {selection_ == Selection::clipboard ? QStringLiteral("clipboard") : QStringLiteral("primary"),
         QVariant::fromValue(qulonglong(change_.serial)), QString::fromStdString(mimeType),
         QVariant::fromValue(QDBusUnixFileDescriptor(pipe.writeEnd)), QVariant::fromValue(uint(left.count()))},
        static_cast<int>(left.count()) + 1000);
    // The message holds its own copy of the write end.
    ::close(pipe.writeEnd);
    // With our copy closed, the read end can see the end of the data. The -1 keeps the destructor
    // from closing the same number again, which may belong to another file by then.
    pipe.writeEnd = -1;

    Bytes bytes;
    auto lastByte = Clock::now();
    while (true) {
        const std::size_t before = bytes.size();
        const Drained state = drain(pipe.readEnd, bytes);
        if (state == Drained::failed) return std::nullopt;
        if (bytes.size() > before) lastByte = Clock::now();
        // The extension answers once it has written everything and closed its end.
        if (state == Drained::end) answer.waitForFinished();
        if (answer.isFinished()) {
            if (answer.isError()) {
                // Stale marks the change as overtaken, which isChangeCurrent() reports; other
                // errors mark the owner as silent. Both stop further reads of this change.
                if (answer.error().name() == QLatin1String("app.vellumor.Bridge.Error.Stale")) change_.overtaken = true;
                else change_.ownerSilent = true;
                return std::nullopt;
            }
            // Bytes may have come in between the last drain and the answer, so the pipe is emptied
            // once more.
            if (drain(pipe.readEnd, bytes) == Drained::failed) return std::nullopt;
            return bytes;
        }
        const auto now = Clock::now();
        // Two limits apply: the deadline of the whole change, and the time since the last byte, so
        // a slow owner that keeps writing is not cut off for silence.
        if (now >= change_.deadline || now - lastByte >= bounds_.silence) {
            // An owner that stops writing is not asked again for this change.
            change_.ownerSilent = true;
            return std::nullopt;
        }
        pollfd readable{pipe.readEnd, POLLIN, 0};
        ::poll(&readable, 1, answerLookMs);
    }
}

void GnomePasteboard::write(const std::vector<PasteboardItem>& items) {
    if (selection_ != Selection::clipboard) return;
    auto targets = std::make_shared<const std::vector<PasteboardItem>>(ClipboardTargets::targetsForWrite(items));
    const PasteboardItem* main = nullptr;
    for (const std::string& type : writtenFirst()) {
        auto it = std::find_if(targets->begin(), targets->end(), [&](const auto& item) { return item.type == type; });
        if (it != targets->end()) {
            main = &*it;
            break;
        }
    }
    if (!main && !targets->empty()) main = &targets->front();
    // With nothing to offer, the write becomes a clear, which counts as a change as well.
    if (!main) return clear();
    const QByteArray bytes(reinterpret_cast<const char*>(main->data.data()), static_cast<qsizetype>(main->data.size()));
    bridge_.call(QStringLiteral("SetClipboard"), {QString::fromStdString(main->type), bytes}, writeTimeoutMs);
    // Notices are not delivered during the blocking call, so this change is in place when the
    // "own" notice brings its serial.
    change_ = Change{};
    change_.count = ++count_;
    // All types are listed although the shell was given one; readTarget() serves the others from
    // the items kept here.
    for (const auto& item : *targets) change_.mimeTypes.push_back(item.type);
    change_.own = std::move(targets);
}

void GnomePasteboard::clear() {
    if (selection_ != Selection::clipboard) return;
    bridge_.call(QStringLiteral("ClearClipboard"), {}, writeTimeoutMs);
    // The items we wrote are let go here too, so later reads no longer find them.
    change_ = Change{};
    change_.count = ++count_;
}

}  // namespace vellumor::platform
