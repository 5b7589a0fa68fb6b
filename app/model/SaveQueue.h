// One background thread that runs the history writes one at a time, in the order they
// were handed over.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace vellumor {

class SaveQueue {
public:
    // The thread carries `label` as its name, as far as the system allows.
    explicit SaveQueue(std::string label);
    // Runs what was handed over, then ends the thread.
    ~SaveQueue();
    SaveQueue(const SaveQueue&) = delete;
    SaveQueue& operator=(const SaveQueue&) = delete;

    void submit(std::function<void()> task);
    // Returns once every task submitted before the call has run.
    void waitUntilEmpty();

    const std::string& label() const { return label_; }

private:
    void run();

    std::string label_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::function<void()>> tasks_;
    bool busy_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vellumor
