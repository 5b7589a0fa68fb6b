// A FIFO in a private folder, watched: whoever opens it for reading is let go at once
// (it reads an empty file) and noted, so a view that tries to load it neither hangs the
// test nor goes unseen.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vellumor::testing {

class FifoWatch {
public:
    FifoWatch() : path_(folder_.path().toStdString() + "/f") {
        made_ = ::mkfifo(path_.c_str(), 0600) == 0;
        watcher_ = std::thread([this] { watch(); });
    }
    ~FifoWatch() {
        stop_ = true;
        watcher_.join();
    }
    FifoWatch(const FifoWatch&) = delete;
    FifoWatch& operator=(const FifoWatch&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }
    // Whether anything has opened it since the last call.
    bool opened() { return opened_.exchange(false); }

private:
    void watch() {
        using namespace std::chrono_literals;
        while (!stop_) {
            // Opening the writing end without waiting fails (ENXIO) unless a reader is there.
            const int end = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (end >= 0) {
                opened_ = true;
                ::close(end);
            }
            std::this_thread::sleep_for(2ms);
        }
    }

    QTemporaryDir folder_;
    std::string path_;
    bool made_ = false;
    std::atomic<bool> opened_{false};
    std::atomic<bool> stop_{false};
    std::thread watcher_;
};

}  // namespace vellumor::testing
