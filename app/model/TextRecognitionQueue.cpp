/*
 * Reads pictures one at a time on a worker thread, and keeps the list of those without text in a
 * plain line format. read() leaves a job in pending_ and wakes run(), which calls read_ and hands
 * the text to deliver(); that queues a call to finished_ on the context's thread. A job carries a
 * cancel flag, which the worker polls, and a generation, by which a late result is recognised.
 * pending_ and stopping_ are guarded by mutex_; current_ and generation_ stay off the worker.
 */
#include "app/model/TextRecognitionQueue.h"

#include <QMetaObject>
#include <algorithm>

namespace vellumor {

TextRecognitionQueue::Reader TextRecognitionQueue::readerProcess(TextReaderProcess::Options options) {
    // Used on the worker thread only, one picture after the other.
    auto process = std::make_shared<TextReaderProcess>(std::move(options));
    // Both closures share the one process object, so it lives as long as either of them does.
    ReadText read = [process](const std::filesystem::path& png, const TextRecognition::Control& control) {
        return process->read(png, control);
    };
    return {std::move(read), [process] { process->stop(); }};
}

TextRecognitionQueue::TextRecognitionQueue(ReadText read, QObject* context, Finished finished, LetGo letGo,
                                           std::chrono::milliseconds rest)
    : read_(std::move(read)), letGo_(std::move(letGo)), rest_(rest), context_(context), finished_(std::move(finished)) {}

TextRecognitionQueue::~TextRecognitionQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        pending_.reset();
    }
    // Without this the join below would wait for the reading in progress to run its full length.
    if (currentCancelled_) currentCancelled_->store(true);
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TextRecognitionQueue::read(Picture picture) {
    // A picture offered while busy is ignored, not queued; the caller has to offer it again.
    if (current_) return;
    current_ = picture;
    currentCancelled_ = std::make_shared<std::atomic<bool>>(false);
    {
        std::lock_guard lock(mutex_);
        pending_ = Job{std::move(picture), ++generation_, currentCancelled_};
    }
    if (!thread_.joinable()) thread_ = std::thread([this] { run(); });
    wake_.notify_one();
}

void TextRecognitionQueue::cancel() {
    if (!current_) return;
    currentCancelled_->store(true);
    // Only this reference goes: the job keeps its own flag, so a new read() may follow while the
    // worker is still winding down.
    currentCancelled_.reset();
    current_.reset();
    ++generation_;  // a result already on its way is dropped
    std::lock_guard lock(mutex_);
    pending_.reset();
}

void TextRecognitionQueue::run() {
    bool holding = false;  // whether reading holds anything worth letting go of
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            const auto woken = [this] { return stopping_ || pending_; };
            if (!holding || !letGo_) {
                wake_.wait(lock, woken);
            } else if (!wake_.wait_for(lock, rest_, woken)) {
                // Unlocked so that read() and cancel() need not wait while letGo_ runs.
                lock.unlock();
                letGo_();
                holding = false;
                continue;
            }
            if (stopping_) return;
            job = std::move(*pending_);
            pending_.reset();
        }
        if (job.cancelled->load()) continue;
        TextRecognition::Control control;
        control.cancelled = [flag = job.cancelled] { return flag->load(); };
        std::optional<std::string> text = read_(job.picture.png, control);
        holding = true;
        if (job.cancelled->load()) continue;
        deliver(job, std::move(text));
    }
}

void TextRecognitionQueue::deliver(const Job& job, std::optional<std::string> text) {
    QMetaObject::invokeMethod(
        context_,
        [this, alive = std::weak_ptr<const bool>(alive_), job, text = std::move(text)]() mutable {
            // Comes before any member is touched, since the queue may be gone when the queued call
            // runs.
            if (alive.expired()) return;
            // Example: a first read is generation 1, cancel() makes it 2 and the next read 3, so a
            // late result of 1 is dropped.
            if (job.generation != generation_ || !current_) return;  // cancelled meanwhile
            const Picture picture = std::move(*current_);
            // Cleared before finished_ runs, so that the callback can already hand over the next
            // picture.
            current_.reset();
            currentCancelled_.reset();
            finished_(picture, std::move(text));
        },
        Qt::QueuedConnection);
}

namespace PicturesWithoutText {

namespace {
constexpr std::string_view header = "vellumor pictures without text 1\n";
constexpr std::size_t maxHashBytes = 256;
}  // namespace

std::unordered_set<std::string> load(const Store& store) {
    std::unordered_set<std::string> hashes;
    const std::string bytes = store.loadPicturesWithoutText();
    if (!bytes.starts_with(header)) return hashes;
    std::size_t at = header.size();
    while (at < bytes.size()) {
        // A last line without a newline still counts: find() gives npos, which is cut to the size.
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        const std::string_view line = std::string_view(bytes).substr(at, end - at);
        if (!line.empty() && line.size() <= maxHashBytes) hashes.emplace(line);
        at = end + 1;
    }
    return hashes;
}

std::string encode(const std::unordered_set<std::string>& hashes) {
    // No header either; load() takes empty bytes for an empty set.
    if (hashes.empty()) return {};
    std::vector<std::string_view> sorted(hashes.begin(), hashes.end());
    std::sort(sorted.begin(), sorted.end());
    std::string bytes(header);
    for (const std::string_view hash : sorted) bytes.append(hash).push_back('\n');
    return bytes;
}

}  // namespace PicturesWithoutText

}  // namespace vellumor
