// What the model's tests share: a scratch data folder, a clock the test moves, an
// in-memory clipboard that logs what was read, and small pictures.
#pragma once

#include <functional>
#include <QCoreApplication>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/model/AppModel.h"
#include "app/platform/Pasteboard.h"
#include "app/platform/PasteboardTypes.h"
#include "core/ImageProcessing.h"

namespace vellumor::testing {

namespace fs = std::filesystem;

class ScratchFolder {
public:
    ScratchFolder() {
        char pattern[] = "/tmp/vellumor-model.XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, ignored);
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

struct TestClock {
    Date time = Date{std::chrono::sys_days{std::chrono::year{2025} / 3 / 14}} + std::chrono::hours{12};
    AppModel::Clock function() {
        return [this] { return time; };
    }
};

// A clipboard in memory: what a test puts there, and every read the monitor made.
class MemoryPasteboard final : public platform::Pasteboard {
public:
    std::int64_t changeCount() override { return count; }
    std::vector<std::string> types() override {
        log.push_back("types");
        std::vector<std::string> names;
        for (const auto& item : content) names.push_back(item.type);
        return names;
    }
    std::optional<std::string> string(const std::string& type) override {
        log.push_back("string:" + type);
        auto bytes = find(type);
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    std::optional<platform::Bytes> data(const std::string& type) override {
        log.push_back("data:" + type);
        return find(type);
    }
    std::vector<std::string> fileURLs() override {
        log.push_back("fileURLs");
        auto bytes = find(platform::PasteboardTypes::fileURL);
        std::vector<std::string> urls;
        if (!bytes) return urls;
        std::string line;
        for (char c : *bytes) {
            if (c == '\n') urls.push_back(std::exchange(line, {}));
            else line.push_back(c);
        }
        if (!line.empty()) urls.push_back(line);
        return urls;
    }
    void write(const std::vector<platform::PasteboardItem>& items) override {
        content = items;
        ++count;
    }
    void clear() override {
        content.clear();
        ++count;
    }
    void setOnChange(std::function<void()> callback) override { onChange = std::move(callback); }
    std::optional<platform::ChangeOrigin> changeOrigin() override { return origin; }
    bool announcesChanges() const override { return announces; }
    bool isChangeCurrent() override { return !takenOverWhileRead; }

    // Another application's copy.
    void copy(std::vector<platform::PasteboardItem> items) {
        content = std::move(items);
        ++count;
        log.clear();
    }
    static platform::PasteboardItem text(const char* type, std::string_view value) {
        return {type, platform::Bytes(value.begin(), value.end())};
    }

    std::int64_t count = 100;
    std::vector<platform::PasteboardItem> content;
    std::function<void()> onChange;  // what a desktop that announces changes would call
    std::optional<platform::ChangeOrigin> origin;  // who made the change, if the desktop told
    bool announces = false;            // whether every change is announced through onChange
    bool takenOverWhileRead = false;   // another owner came while the change was read
    std::vector<std::string> log;

private:
    std::optional<platform::Bytes> find(const std::string& type) const {
        for (const auto& item : content)
            if (item.type == type) return item.data;
        return std::nullopt;
    }
};

inline ClipboardSnapshot textSnapshot(std::string text, std::optional<std::string> app = std::nullopt) {
    ClipboardSnapshot snapshot;
    snapshot.types = {platform::PasteboardTypes::string};
    snapshot.string = std::move(text);
    snapshot.sourceBundleID = app;
    snapshot.sourceAppName = app;
    return snapshot;
}

// A small PNG whose pixels follow the seed, so that each seed gives another picture.
inline std::vector<std::uint8_t> picture(int seed, int width = 64, int height = 48) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 3));
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(seed * 37 + i * 7);
    return *ImageProcessing::encodePNG({width, height, 3, 0, pixels});
}

inline bool waitForImages(AppModel& model) {
    return waitUntil([&] { return model.imagesInPreparation() == 0; }, std::chrono::seconds(30));
}

}  // namespace vellumor::testing
