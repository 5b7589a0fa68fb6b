// The background reader of the text in recorded pictures: one thread, one picture at a
// time. The reading itself runs in a reader process at idle priority, so that it never
// competes with a capture, a save or the panel; the thread only waits on it, at ordinary
// priority, so that it stops the reader on time however busy the computer is. The model
// chooses what to read; results come back on the main thread.
#pragma once

#include <QObject>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "core/Models.h"
#include "core/Store.h"
#include "core/TextReaderProcess.h"
#include "core/TextRecognition.h"

namespace vellumor {

class TextRecognitionQueue {
public:
    // Reads the text in a stored PNG: "" when there is none, none when cancelled or
    // unreadable. Called on the worker thread only, one picture after the other.
    using ReadText =
        std::function<std::optional<std::string>(const std::filesystem::path& png, const TextRecognition::Control&)>;

    // Lets go of what reading holds between pictures (a reader process with its language
    // data, tens of MiB); called on the worker thread once it has had nothing to read for
    // `letGoAfter`.
    using LetGo = std::function<void()>;
    static constexpr std::chrono::seconds letGoAfter{30};

    struct Reader {
        ReadText read;
        LetGo letGo;
    };
    // A reader process (core/TextReaderProcess.h), started at the first picture after a
    // rest and ended at the next rest. The program itself never loads the engine.
    static Reader readerProcess(TextReaderProcess::Options options);

    struct Picture {
        UUID id;
        std::string contentHash;
        std::filesystem::path png;
        friend bool operator==(const Picture&, const Picture&) = default;
    };
    // The reading of a picture came to an end; `text` as ReadText gives it. Never called
    // for a cancelled picture.
    using Finished = std::function<void(const Picture& picture, std::optional<std::string> text)>;

    // `finished` runs on the thread of `context` (which outlives the queue's thread), and
    // only while the queue exists.
    TextRecognitionQueue(ReadText read, QObject* context, Finished finished, LetGo letGo = {},
                         std::chrono::milliseconds rest = letGoAfter);
    // Cancels the picture being read and waits for the thread.
    ~TextRecognitionQueue();
    TextRecognitionQueue(const TextRecognitionQueue&) = delete;
    TextRecognitionQueue& operator=(const TextRecognitionQueue&) = delete;

    // The picture handed over whose result has not come back yet.
    const std::optional<Picture>& current() const { return current_; }
    bool isBusy() const { return current_.has_value(); }
    // Hands a picture to the thread; only while not busy.
    void read(Picture picture);
    // Stops the current reading; its result is dropped.
    void cancel();

private:
    struct Job {
        Picture picture;
        std::uint64_t generation = 0;
        std::shared_ptr<std::atomic<bool>> cancelled;
    };
    void run();
    void deliver(const Job& job, std::optional<std::string> text);

    ReadText read_;
    LetGo letGo_;
    std::chrono::milliseconds rest_;
    QObject* context_;
    Finished finished_;

    // Main thread only. A result on its way holds a weak reference to `alive_`.
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
    std::optional<Picture> current_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<std::atomic<bool>> currentCancelled_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Job> pending_;
    bool stopping_ = false;
    std::thread thread_;  // started with the first picture
};

// The content hashes of recorded pictures found to hold no text, kept beside the history
// so that they are not read again at every start. A small owner-only file, rewritten
// with the history and listing only pictures still in it.
namespace PicturesWithoutText {
// What the list beside the history names; empty when it is missing, damaged or not ours.
std::unordered_set<std::string> load(const Store& store);
// The list's bytes for these hashes, sorted, so that the same set always reads the same.
std::string encode(const std::unordered_set<std::string>& hashes);
}  // namespace PicturesWithoutText

}  // namespace vellumor
