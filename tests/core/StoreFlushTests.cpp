// What the store asks of the disk, seen from below: this program's own fsync, rename,
// renameat2 and mkdir take the place of the C library's for the store linked into it,
// note each call and can make a flush fail. A crash or power loss after a save keeps the
// new file only if its bytes were flushed before the rename put it in place, and the
// rename (or a new folder) only if the folder holding it was flushed afterwards; a flush
// that fails is a failed save.
#include "core/Store.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <system_error>
#include <vector>

using namespace vellumor;
namespace fs = std::filesystem;

namespace {

// A file or folder, by what it is rather than by a name that a rename changes.
struct Node {
    dev_t device = 0;
    ino_t inode = 0;
    friend bool operator==(const Node&, const Node&) = default;
};

struct Call {
    // A rename replaces a file with one just written; renameat2 moves one aside.
    enum Kind { flush, replace, moveAside, makeFolder } kind;
    Node node;         // what was flushed, moved or made
    Node folder;       // where it was moved to, or made in
    Node from;         // the folder it was moved from
    std::string what;  // for the failure messages
};

enum class Refuse { nothing, fileFlushes, folderFlushes };

struct Disk {
    bool noting = false;
    std::vector<Call> calls;
    Refuse refuse = Refuse::nothing;
};
Disk disk;

std::optional<Node> nodeAt(int folder, const char* path) {
    struct stat info {};
    if (::fstatat(folder, path, &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return Node{info.st_dev, info.st_ino};
}

std::optional<Node> folderOf(int folder, const char* path) {
    const fs::path parent = fs::path(path).parent_path();
    return nodeAt(folder, parent.empty() ? "." : parent.c_str());
}

template <typename Function> Function* real(const char* name) {
    static_assert(std::is_function_v<Function>);
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

int noteMove(Call::Kind kind, int fromFolder, const char* from, int toFolder, const char* to,
             const std::function<int()>& move) {
    const auto moved = nodeAt(fromFolder, from);
    const auto source = folderOf(fromFolder, from);
    const int result = move();
    if (result == 0 && disk.noting && moved && source)
        if (const auto target = folderOf(toFolder, to))
            disk.calls.push_back({kind, *moved, *target, *source, std::string(from) + " -> " + to});
    return result;
}

}  // namespace

extern "C" int fsync(int fd) {
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    if (known && disk.noting) {
        const bool folder = S_ISDIR(info.st_mode);
        if ((folder && disk.refuse == Refuse::folderFlushes) || (!folder && disk.refuse == Refuse::fileFlushes)) {
            errno = EIO;
            return -1;
        }
        disk.calls.push_back({Call::flush, {info.st_dev, info.st_ino}, {}, {}, "fd " + std::to_string(fd)});
    }
    static auto* next = real<int(int)>("fsync");
    return next(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static auto* next = real<int(const char*, const char*)>("rename");
    return noteMove(Call::replace, AT_FDCWD, from, AT_FDCWD, to, [&] { return next(from, to); });
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    static auto* next = real<int(int, const char*, int, const char*, unsigned)>("renameat2");
    return noteMove(Call::moveAside, fromFolder, from, toFolder, to,
                    [&] { return next(fromFolder, from, toFolder, to, flags); });
}

extern "C" int mkdir(const char* path, mode_t mode) {
    static auto* next = real<int(const char*, mode_t)>("mkdir");
    const int result = next(path, mode);
    if (result == 0 && disk.noting)
        if (const auto made = nodeAt(AT_FDCWD, path), parent = folderOf(AT_FDCWD, path); made && parent)
            disk.calls.push_back({Call::makeFolder, *made, *parent, {}, path});
    return result;
}

namespace {

class StoreFlushTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(::testing::TempDir()) / "vellumor-flush-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
    }
    void TearDown() override {
        disk = Disk{};
        fs::remove_all(root);
    }

    // The calls the operation made of the disk.
    static std::vector<Call> noted(const std::function<void()>& operation, Refuse refuse = Refuse::nothing) {
        disk = Disk{true, {}, refuse};
        struct Stop {
            ~Stop() { disk.noting = false; }
        } stop;
        operation();
        return std::move(disk.calls);
    }
    static bool flushedBetween(const std::vector<Call>& calls, std::size_t first, std::size_t last, Node node) {
        for (std::size_t i = first; i < last; ++i)
            if (calls[i].kind == Call::flush && calls[i].node == node) return true;
        return false;
    }
    // Every file put in place was flushed before its rename; the folders of every move
    // and every new folder were flushed after it.
    static void expectDurable(const std::vector<Call>& calls) {
        for (std::size_t i = 0; i < calls.size(); ++i) {
            const Call& call = calls[i];
            if (call.kind == Call::flush) continue;
            if (call.kind == Call::replace) {
                EXPECT_TRUE(flushedBetween(calls, 0, i, call.node)) << call.what << ": put in place unflushed";
            }
            EXPECT_TRUE(flushedBetween(calls, i + 1, calls.size(), call.folder))
                << call.what << ": its folder was not flushed after it";
            if (call.kind == Call::moveAside && !(call.from == call.folder)) {
                EXPECT_TRUE(flushedBetween(calls, i + 1, calls.size(), call.from))
                    << call.what << ": the folder it left was not flushed after it";
            }
        }
    }
    // The moves and new folders, counted so that a call this test does not see (another
    // way to rename, say) cannot let it pass unnoticed.
    static long changes(const std::vector<Call>& calls) {
        return std::count_if(calls.begin(), calls.end(), [](const Call& c) { return c.kind != Call::flush; });
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    static std::set<std::string> names(const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            found.insert(fs::relative(entry.path(), folder).string());
        return found;
    }

    fs::path root;
};

History historyOf(std::string text) {
    ClipItem item;
    item.id = UUID::random();
    item.text = std::move(text);
    item.contentHash = "t:" + item.text;
    item.createdAt = item.copiedAt = std::chrono::sys_days{std::chrono::year{2026} / 12 / 1};
    return History({item});
}

const std::string blobName = "0F8FAD5B-D9CB-469F-A165-70867728950E.rtf";

struct Write {
    const char* name;
    std::function<void(const Store&)> operation;
    fs::path (*file)(const Store&);  // what it replaces
    long moves;                      // files it puts in place, folders it makes
};

const Write writes[] = {
    {"the history, in a new data folder",
     [](const Store& store) { store.saveHistory(historyOf("new")); }, [](const Store& s) { return s.historyURL(); },
     2},
    {"the history and its backup",
     [](const Store& store) { store.saveHistory(historyOf("new"), Store::Purge{true, false}); },
     [](const Store& s) { return s.historyURL(); }, 3},
    {"the history in pieces, with bytes put in between",
     [](const Store& store) {
         Store::HistoryWrite write(store);
         const std::string document = Store::encode(historyOf("new"));
         write.append(document.substr(0, 10));
         write.append(document.substr(20));
         write.finish(document.substr(10, 10), 10, {});
     },
     [](const Store& s) { return s.historyURL(); }, 2},
    {"the backup made at load", [](const Store& store) { (void)store.loadHistory(); },
     [](const Store& s) { return s.backupURL(); }, 1},
    {"the settings", [](const Store& store) { store.save(AppSettings{}); },
     [](const Store& s) { return s.settingsURL(); }, 2},
    {"a blob, in a new blob folder", [](const Store& store) { store.writeBlob(std::string_view("{\\rtf1}"), blobName); },
     [](const Store& s) { return s.blobURL(blobName); }, 3},
    {"the pictures without text", [](const Store& store) { store.savePicturesWithoutText("p:1\n"); },
     [](const Store& s) { return s.picturesWithoutTextURL(); }, 2},
};

}  // namespace

TEST_F(StoreFlushTest, EveryWriteIsFlushedBeforeItIsPutInPlaceAndItsFolderAfter) {
    for (const Write& write : writes) {
        SCOPED_TRACE(write.name);
        fs::create_directories(root / write.name);
        const Store store(root / write.name / "data");
        if (write.file(store) == store.backupURL()) store.saveHistory(historyOf("saved"));
        const auto calls = noted([&] { write.operation(store); });
        EXPECT_EQ(changes(calls), write.moves);
        expectDurable(calls);
        EXPECT_TRUE(fs::exists(write.file(store)));
    }
}

TEST_F(StoreFlushTest, BlobsMovedAsideAreFlushedInBothFolders) {
    const Store store(root / "data");
    store.writeBlob(std::string_view("{\\rtf1}"), blobName);
    std::optional<fs::path> kept;
    const auto calls = noted([&] { kept = store.moveBlobsAside({blobName}); });
    ASSERT_TRUE(kept);
    EXPECT_EQ(changes(calls), 2) << "the new folder and the move";
    expectDurable(calls);
}

// A flush that fails means the bytes may not be on the disk: the write is reported as
// failed, and when it was the file's own flush, the file it was to replace is untouched.
TEST_F(StoreFlushTest, AFailedFlushFailsTheWriteAndAFailedFileFlushLeavesTheOldFile) {
    for (const Refuse refuse : {Refuse::fileFlushes, Refuse::folderFlushes}) {
        for (const Write& write : writes) {
            if (write.file(Store(root)) == Store(root).backupURL()) continue;  // a backup is optional
            SCOPED_TRACE(std::string(write.name) + (refuse == Refuse::fileFlushes ? ", file" : ", folder"));
            const fs::path folder = root / (refuse == Refuse::fileFlushes ? "file" : "folder") / write.name;
            const Store store(folder / "data");
            // Written once beforehand, so that there is an old file and every folder exists.
            write.operation(store);
            const std::string before = read(write.file(store));
            const auto namesBefore = names(folder);

            EXPECT_THROW(noted([&] { write.operation(store); }, refuse), std::system_error);
            if (refuse == Refuse::fileFlushes) {
                EXPECT_EQ(read(write.file(store)), before);
                EXPECT_EQ(names(folder), namesBefore) << "a temporary file was left";
            }
        }
    }
}
