#include "app/model/TextRecognitionQueue.h"

#include <QMetaObject>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <pthread.h>
#include <sys/stat.h>
#include <system_error>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace vellumor {
namespace {

// The thread yields the processor to everything else: SCHED_IDLE runs it only when no
// other task wants the core; where that is refused, the lowest nice level.
void lowerThreadPriority() {
    sched_param parameters{};
    if (pthread_setschedparam(pthread_self(), SCHED_IDLE, &parameters) == 0) return;
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);  // best effort
}

}  // namespace

TextRecognitionQueue::Reader TextRecognitionQueue::tesseract(TextRecognition::Languages languages) {
    // Made on the worker thread at the first picture, and used there only.
    auto recognizer = std::make_shared<std::unique_ptr<TextRecognizer>>();
    ReadText read = [recognizer, languages = std::move(languages)](const std::filesystem::path& png,
                                                                   const TextRecognition::Control& control) {
        if (!*recognizer) *recognizer = std::make_unique<TextRecognizer>(languages);
        return (*recognizer)->recognise(png, control);
    };
    return {std::move(read), [recognizer] { recognizer->reset(); }};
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
    if (currentCancelled_) currentCancelled_->store(true);
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TextRecognitionQueue::read(Picture picture) {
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
    currentCancelled_.reset();
    current_.reset();
    ++generation_;  // a result already on its way is dropped
    std::lock_guard lock(mutex_);
    pending_.reset();
}

void TextRecognitionQueue::run() {
    lowerThreadPriority();
    bool holding = false;  // whether reading holds anything worth letting go of
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            const auto woken = [this] { return stopping_ || pending_; };
            if (!holding || !letGo_) {
                wake_.wait(lock, woken);
            } else if (!wake_.wait_for(lock, rest_, woken)) {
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
            if (alive.expired()) return;
            if (job.generation != generation_ || !current_) return;  // cancelled meanwhile
            const Picture picture = std::move(*current_);
            current_.reset();
            currentCancelled_.reset();
            finished_(picture, std::move(text));
        },
        Qt::QueuedConnection);
}

namespace PicturesWithoutText {

namespace {
constexpr std::string_view header = "vellumor pictures without text 1\n";
constexpr std::size_t maxFileBytes = std::size_t{1} << 20;
constexpr std::size_t maxHashBytes = 256;
}  // namespace

std::unordered_set<std::string> load(const std::filesystem::path& file) {
    std::unordered_set<std::string> hashes;
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0) return hashes;
    struct stat info {};
    const bool usable = ::fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::getuid() &&
                        std::uint64_t(info.st_size) <= maxFileBytes;
    std::string bytes(usable ? std::size_t(info.st_size) : 0, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + filled, bytes.size() - filled);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        filled += std::size_t(got);
    }
    ::close(descriptor);
    bytes.resize(filled);
    if (!bytes.starts_with(header)) return hashes;
    std::size_t at = header.size();
    while (at < bytes.size()) {
        const std::size_t end = std::min(bytes.find('\n', at), bytes.size());
        const std::string_view line = std::string_view(bytes).substr(at, end - at);
        if (!line.empty() && line.size() <= maxHashBytes) hashes.emplace(line);
        at = end + 1;
    }
    return hashes;
}

std::string encode(const std::unordered_set<std::string>& hashes) {
    if (hashes.empty()) return {};
    std::vector<std::string_view> sorted(hashes.begin(), hashes.end());
    std::sort(sorted.begin(), sorted.end());
    std::string bytes(header);
    for (const std::string_view hash : sorted) bytes.append(hash).push_back('\n');
    return bytes;
}

void write(const std::filesystem::path& file, const std::string& bytes) {
    const auto fail = [&](const char* step) { throw std::system_error(errno, std::generic_category(), step + file.string()); };
    if (bytes.empty()) {
        if (::unlink(file.c_str()) != 0 && errno != ENOENT) fail("removing ");
        return;
    }
    // Written beside it and renamed over it, so a crash leaves the old list or the new one.
    std::string temporary = file.string() + ".XXXXXX";
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);  // created 0600
    if (descriptor < 0) fail("creating a temporary file for ");
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        written += std::size_t(put);
    }
    const bool complete = written == bytes.size() && ::fsync(descriptor) == 0;
    const int error = errno;
    ::close(descriptor);
    if (!complete || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int failure = complete ? errno : error;
        (void)::unlink(temporary.c_str());  // nothing half-written stays behind
        errno = failure;
        fail("writing ");
    }
}

}  // namespace PicturesWithoutText

}  // namespace vellumor
