// A process that is killed while saving must leave the history document either as it
// was before the save or as the save wrote it: never empty, never partial.
#include "core/Store.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vellumor;
namespace fs = std::filesystem;

namespace {

// CI runs a short sweep; VELLUMOR_CRASH_CYCLES=1000 runs the long one on demand.
int cycles() {
    const char* value = std::getenv("VELLUMOR_CRASH_CYCLES");
    return value && std::atoi(value) > 0 ? std::atoi(value) : 100;
}

History historyOf(std::size_t count) {
    std::vector<ClipItem> items;
    Date created = std::chrono::system_clock::now();
    for (std::size_t i = 0; i < count; ++i) {
        ClipItem item;
        item.id = UUID::random();
        item.text = "entry " + std::to_string(i) + " " + std::string(200, char('a' + i % 26));
        item.contentHash = "t:" + std::to_string(i);
        item.createdAt = item.copiedAt = created - std::chrono::seconds(i);
        items.push_back(std::move(item));
    }
    return History(std::move(items));
}

// Saves ever longer histories until it is killed, writing a byte to `done` after each.
[[noreturn]] void saveForever(const Store& store, std::size_t firstCount, int done) {
    for (std::size_t count = firstCount;; ++count) {
        try {
            store.saveHistory(historyOf(count));
        } catch (...) {
            std::_Exit(3);
        }
        if (write(done, "s", 1) != 1) std::_Exit(4);
    }
}

// Waits for `saves` finished saves of the child; false when it stops reporting.
bool awaitSaves(int done, int saves) {
    char byte;
    for (int i = 0; i < saves; ++i) {
        pollfd readable{done, POLLIN, 0};
        if (poll(&readable, 1, 30000) != 1 || read(done, &byte, 1) != 1) return false;
    }
    return true;
}

std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("vellumor-crash-" + std::to_string(getpid()))) {
        fs::remove_all(path_);
    }
    ~ScratchFolder() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

TEST(CrashConsistency, KilledSaveLeavesTheOldOrTheNewDocument) {
    ScratchFolder folder;
    Store store(folder.path() / "data");
    std::mt19937 random(12345);
    std::size_t lastCount = 0;

    for (int cycle = 0; cycle < cycles(); ++cycle) {
        int pipeEnds[2];
        ASSERT_EQ(pipe(pipeEnds), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(pipeEnds[0]);
            saveForever(store, lastCount == 0 ? 100 : lastCount + 1, pipeEnds[1]);
        }
        close(pipeEnds[1]);

        // Let zero to two saves finish, then kill at a random moment of the next one:
        // a save here takes a few milliseconds, so the kill lands before, during or
        // after its write, rename or flush.
        auto started = std::chrono::steady_clock::now();
        bool reported = awaitSaves(pipeEnds[0], std::uniform_int_distribution<int>(0, 2)(random));
        if (reported && cycle > 0) {
            auto oneSave = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - started);
            usleep(std::uniform_int_distribution<useconds_t>(0, useconds_t(oneSave.count() / 2 + 2000))(random));
        }
        ASSERT_EQ(kill(child, SIGKILL), 0);
        close(pipeEnds[0]);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving process stopped by itself in cycle " << cycle;

        if (!fs::exists(store.historyURL())) {
            // Killed before its first save ever finished.
            ASSERT_EQ(lastCount, 0u) << "the document vanished in cycle " << cycle;
            continue;
        }
        std::string bytes = contents(store.historyURL());
        History saved;
        ASSERT_NO_THROW(saved = Store::makeDecoder().decode<History>(bytes))
            << "partial document in cycle " << cycle << " (" << bytes.size() << " bytes)";
        ASSERT_GE(saved.count(), lastCount);
        lastCount = saved.count();

        // Temporary files left by the killed save are never read as the document.
        Store::LoadResult loaded = store.loadHistory();
        EXPECT_FALSE(loaded.movedCorruptFileTo) << "cycle " << cycle;
        EXPECT_EQ(loaded.history, saved);
    }
    EXPECT_GT(lastCount, 0u) << "no save finished in any cycle; the kills came too early to test anything";
}
