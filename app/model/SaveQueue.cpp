/*
 * Tasks pass from submit to one worker through a deque guarded by mutex_. wake_ signals new work
 * or the end, and idle_ signals that the deque is empty with no task running. The destructor lets
 * run drain the deque before it joins.
 */
#include "app/model/SaveQueue.h"

#include <pthread.h>

namespace vellumor {

// thread_ is declared last, so the mutex, the conditions and the flags exist before run touches
// them.
SaveQueue::SaveQueue(std::string label) : label_(std::move(label)), thread_([this] { run(); }) {}

SaveQueue::~SaveQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void SaveQueue::submit(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void SaveQueue::waitUntilEmpty() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return tasks_.empty() && !busy_; });
}

void SaveQueue::run() {
    // Thread names are limited to 15 bytes; the end of the label says the most.
    const std::string name = label_.size() > 15 ? label_.substr(label_.size() - 15) : label_;
    pthread_setname_np(pthread_self(), name.c_str());
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
        if (tasks_.empty()) return;  // stopping, and nothing left
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        busy_ = true;
        // Running unlocked lets submit add tasks meanwhile; busy_ covers the time when the deque
        // is empty but a task still runs.
        lock.unlock();
        task();
        lock.lock();
        busy_ = false;
        if (tasks_.empty()) idle_.notify_all();
    }
}

}  // namespace vellumor
