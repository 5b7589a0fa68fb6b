#include "app/model/TextRecognitionQueue.h"

#include <QMetaObject>
#include <pthread.h>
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

TextRecognitionQueue::ReadText TextRecognitionQueue::tesseract(TextRecognition::Languages languages) {
    // Made on the worker thread at the first picture, and used there only.
    auto recognizer = std::make_shared<std::unique_ptr<TextRecognizer>>();
    return [recognizer, languages = std::move(languages)](const std::filesystem::path& png,
                                                            const TextRecognition::Control& control) {
        if (!*recognizer) *recognizer = std::make_unique<TextRecognizer>(languages);
        return (*recognizer)->recognise(png, control);
    };
}

TextRecognitionQueue::TextRecognitionQueue(ReadText read, QObject* context, Finished finished)
    : read_(std::move(read)), context_(context), finished_(std::move(finished)) {}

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
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || pending_; });
            if (stopping_) return;
            job = std::move(*pending_);
            pending_.reset();
        }
        if (job.cancelled->load()) continue;
        TextRecognition::Control control;
        control.cancelled = [flag = job.cancelled] { return flag->load(); };
        std::optional<std::string> text = read_(job.picture.png, control);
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

}  // namespace vellumor
