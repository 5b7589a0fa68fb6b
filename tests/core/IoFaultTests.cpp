// The store and the engine on file systems that refuse writes: a full disk, a read-only
// folder, a file where a folder should be. Each fault reaches the caller or drops only
// what may be dropped, and nothing already on disk is damaged.
#include "core/HistoryEngine.h"
#include "tests/core/TestPictures.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

using namespace vellumor;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// A fixed time handed to every record and add, so that no result depends on the clock of the
// machine that runs the tests.
const Date now = std::chrono::sys_days{std::chrono::year{2026} / 12 / 1};

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string instead
// of an error, so comparisons against it need an expected value that is not empty.
std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Builds entries newest first: entry i is dated i minutes before `now`. The index starts both text
// and hash, so no two entries are duplicates. Entry 12 with textBytes 100 holds "12" and 100 x's,
// 102 bytes in all.
History historyOf(int count, std::size_t textBytes) {
    std::vector<ClipItem> items;
    for (int i = 0; i < count; ++i) {
        ClipItem item;
        item.id = UUID::random();
        item.text = std::to_string(i) + std::string(textBytes, 'x');
        item.contentHash = "t:" + std::to_string(i);
        item.createdAt = item.copiedAt = now - std::chrono::minutes(i);
        items.push_back(std::move(item));
    }
    return History(std::move(items));
}

ClipboardSnapshot textWithRichData(std::string text, std::size_t rtfBytes) {
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.utf8-plain-text", "public.rtf"};
    snapshot.string = std::move(text);
    snapshot.rtf = Bytes(rtfBytes, '{');
    return snapshot;
}

// Noise, so that the PNG is about as large as its pixels.
PreparedImage preparedPicture(int width, int height) {
    test::startVips();
    // Three bands of noise, one byte each after the cast, hardly compress: 200 by 150 pixels are
    // 90,000 raw bytes and the PNG stays close to that. A flat picture would shrink to very little
    // and could fit on the disk that the test has filled.
    const Bytes bytes = test::encode(
        vips::VImage::gaussnoise(width, height, vips::VImage::option()->set("mean", 128)->set("sigma", 60))
            .bandjoin({vips::VImage::gaussnoise(width, height), vips::VImage::gaussnoise(width, height)})
            .cast(VIPS_FORMAT_UCHAR),
        ".png");
    auto prepared = PreparedImage::prepare(bytes);
    EXPECT_TRUE(std::holds_alternative<PreparedImage>(prepared));
    return std::get<PreparedImage>(prepared);
}

// Names only the type, without any bytes, because the picture itself reaches the engine separately
// as a PreparedImage.
ClipboardSnapshot pictureSnapshot() {
    ClipboardSnapshot snapshot;
    snapshot.types = {"public.png"};
    return snapshot;
}

// Sorted because directory iteration has no set order. A folder that is missing or cannot be
// opened gives an empty list, not an exception, so an empty result alone does not prove that the
// folder exists.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// The process id keeps test programs running side by side apart. Within one process the path is
// the same each time, and the constructor empties it, so only one ScratchFolder may be alive at
// once.
class ScratchFolder {
public:
    ScratchFolder() : path_(fs::temp_directory_path() / ("vellumor-io-" + std::to_string(getpid()))) {
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A small tmpfs of its own, so that a full or read-only disk is real rather than
// simulated. Mounting needs root; elsewhere the tests that use it are skipped.
class SmallDisk : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs. That is why
    // `mounted_` is set only after the mount has succeeded.
    void SetUp() override {
        mountPoint_ = scratch_.path() / "disk";
        fs::create_directories(mountPoint_);
        if (::mount("tmpfs", mountPoint_.c_str(), "tmpfs", 0, "size=512k,mode=0700") != 0) {
            GTEST_SKIP() << "skipped: cannot mount a small tmpfs here (" << std::strerror(errno)
                         << "); the full-disk and read-only cases need root";
        }
        mounted_ = true;
    }
    void TearDown() override {
        // Runs before `scratch_` is destroyed, so the folder is no longer a mount point when it
        // gets removed. MNT_DETACH takes the disk out of the tree even if something still holds a
        // file on it open.
        if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    }

    fs::path disk() const { return mountPoint_; }

    // Fills the disk until only about `spare` bytes are left.
    void fill(std::size_t spare) {
        // Each block is flushed so that the next look at the free space counts it. A block is
        // written only while more than spare + 4096 bytes are free. With a spare of 16384, writing
        // stops once at most 20480 bytes are left.
        std::ofstream filler(mountPoint_ / "filler", std::ios::binary);
        std::string block(4096, '\0');
        while (fs::space(mountPoint_).available > spare + block.size() && filler.write(block.data(), block.size()))
            filler.flush();
    }
    void makeReadOnly() {
        // A remount keeps the files already on the disk, so a test can prepare its store first and
        // then take write access away. It fails while any file there is still open for writing, so
        // writers must be closed before this call.
        ASSERT_EQ(::mount("tmpfs", mountPoint_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=512k,mode=0700"), 0)
            << std::strerror(errno);
    }

private:
    ScratchFolder scratch_;
    fs::path mountPoint_;
    bool mounted_ = false;
};

}  // namespace

TEST_F(SmallDisk, FullDiskFailsTheSaveAndKeepsTheLastDocument) {
    Store store(disk() / "data");
    History small = historyOf(3, 100);
    store.saveHistory(small);
    const std::string before = contents(store.historyURL());

    // 2000 entries of at least 400 bytes make over 800,000 bytes of text, more than the 524,288
    // bytes of the whole disk, so this save cannot fit however the space is used.
    EXPECT_THROW(store.saveHistory(historyOf(2000, 400)), std::system_error);

    EXPECT_EQ(contents(store.historyURL()), before);
    // Checked before loadHistory, because loading writes a backup beside the document and the
    // folder would then hold a second name.
    EXPECT_EQ(namesIn(store.directory), std::vector<std::string>{"history.json"}) << "a temporary file was left";
    Store::LoadResult loaded = store.loadHistory();
    EXPECT_FALSE(loaded.movedCorruptFileTo);
    EXPECT_EQ(loaded.history, small);
}

TEST_F(SmallDisk, FullDiskDropsSideDataAndRefusesPicturesWithoutLeavingFiles) {
    Store store(disk() / "data");
    store.saveHistory(historyOf(1, 10));
    // Created while there is still room, so that the later check for an empty blob folder looks at
    // a real one.
    fs::create_directories(store.blobDirectory());
    HistoryEngine engine(store);
    PreparedImage picture = preparedPicture(200, 150);  // about 90 KB of PNG
    fill(16 * 1024);

    AppSettings settings;
    settings.retention = Retention::forever;
    // 64 KB of RTF cannot fit in the 16 to 20 KB left. The text is still recorded, only without
    // its rich types.
    CaptureResult text = engine.record(textWithRichData("note", 64 * 1024), settings, now);
    ASSERT_EQ(text.kind(), CaptureResult::Case::added);
    EXPECT_TRUE(engine.history().items.front().richTypes.empty());

    CaptureResult refused = engine.add(picture, pictureSnapshot(), settings, now);
    EXPECT_EQ(refused.ignoreReason(), IgnoreReason::unsupported);
    EXPECT_TRUE(namesIn(store.blobDirectory()).empty());

    // The same picture is accepted once there is room, so the earlier refusal left nothing behind
    // that would make it count as already known.
    fs::remove(disk() / "filler");
    EXPECT_EQ(engine.add(picture, pictureSnapshot(), settings, now).kind(), CaptureResult::Case::added);
    EXPECT_NO_THROW(engine.save());
    EXPECT_EQ(store.loadHistory().history, engine.history());
}

TEST_F(SmallDisk, ReadOnlyFolderStillLoadsAndReportsEveryWrite) {
    Store store(disk() / "data");
    History saved = historyOf(5, 50);
    store.saveHistory(saved);
    AppSettings settings;
    // Differs from the defaults, so the comparison after loading shows that the file was read and
    // not replaced by default settings.
    settings.isPaused = true;
    store.save(settings);
    const std::string before = contents(store.historyURL());
    makeReadOnly();

    Store::LoadResult loaded = store.loadHistory();  // its backup cannot be written: ignored
    EXPECT_EQ(loaded.history, saved);
    EXPECT_FALSE(loaded.movedCorruptFileTo);
    EXPECT_EQ(store.loadSettings(), settings);
    EXPECT_THROW(store.saveHistory(saved), std::system_error);
    EXPECT_THROW(store.save(AppSettings{}), std::system_error);
    EXPECT_THROW(store.writeBlob(std::string_view("x"), "a.rtf"), std::system_error);

    HistoryEngine engine(store);
    // Recording works in memory, so it succeeds here. Even 10 bytes of RTF are dropped, since no
    // blob can be written at all, and the failure shows only at save.
    EXPECT_EQ(engine.record(textWithRichData("new", 10), AppSettings{}, now).kind(), CaptureResult::Case::added);
    EXPECT_TRUE(engine.history().items.front().richTypes.empty());
    EXPECT_THROW(engine.save(), std::system_error);
    EXPECT_EQ(contents(store.historyURL()), before);
}

// Setting the damaged document aside fails on a read-only disk: that is a failure to
// report, and the document must not be replaced.
TEST_F(SmallDisk, ADamagedDocumentThatCannotBeSetAsideIsNeverReplaced) {
    Store store(disk() / "data");
    store.saveHistory(historyOf(2, 10));
    // The temporary stream closes at the end of this statement. Held open, it would make the
    // read-only remount fail.
    std::ofstream(store.historyURL(), std::ios::trunc) << "{ damaged";
    makeReadOnly();

    HistoryEngine engine(store);
    EXPECT_EQ(engine.loadOutcome(), Store::LoadResult::Outcome::notSetAside);
    EXPECT_EQ(engine.loadError(), std::errc::read_only_file_system);
    EXPECT_FALSE(engine.recoveredCorruptFile());
    // Gives the engine a change worth saving, so the save that follows would replace the damaged
    // document if nothing stopped it.
    engine.record(textWithRichData("meanwhile", 10), AppSettings{}, now);
    EXPECT_THROW(engine.save(), std::system_error);
    EXPECT_EQ(contents(store.historyURL()), "{ damaged");
    EXPECT_EQ(namesIn(store.directory), std::vector<std::string>{"history.json"});
}

// A document this user may not read is not damage: it stays where it is, with its
// blobs, and no save replaces it.
TEST(IoFaults, ADocumentThatMayNotBeReadIsNeitherSetAsideNorReplaced) {
    ScratchFolder scratch;
    Store store(scratch.path() / "data");
    store.saveHistory(historyOf(2, 10));
    (void)store.loadHistory();  // the backup
    // The backup holds two entries and the document now three, so the count seen by the engine
    // tells which of the two it loaded.
    store.saveHistory(historyOf(3, 10));
    const std::string before = contents(store.historyURL());
    fs::permissions(store.historyURL(), fs::perms::none);
    // Permissions do not stop the superuser, so the engine is then built by an ordinary user.
    const bool superuser = geteuid() == 0;
    constexpr uid_t nobody = 65534;
    if (superuser) {
        // The folder and its files go to the ordinary user, so that the missing read permission on
        // the document is the only obstacle left.
        ASSERT_EQ(chown(store.directory.c_str(), nobody, nobody), 0);
        for (const auto& entry : fs::directory_iterator(store.directory))
            ASSERT_EQ(chown(entry.path().c_str(), nobody, nobody), 0);
    }

    // Runs in a child process because setuid cannot be undone. The group is changed first, as the
    // right to do so goes with the superuser. Each failed step has its own exit code, so the
    // number tells which one broke. std::_Exit skips destructors, so the child does not delete the
    // scratch folder that the parent still checks.
    EXPECT_EXIT(
        {
            if (superuser && (setgid(nobody) != 0 || setuid(nobody) != 0)) std::_Exit(100);
            HistoryEngine engine(store);
            if (engine.loadOutcome() != Store::LoadResult::Outcome::unreadable) std::_Exit(1);
            if (engine.loadError() != std::errc::permission_denied) std::_Exit(2);
            if (engine.history().count() != 2) std::_Exit(3);  // the backup, in the meantime
            engine.record(textWithRichData("meanwhile", 0), AppSettings{}, now);
            try {
                engine.save();
                std::_Exit(4);
            } catch (const std::system_error& error) {
                if (error.code() != std::errc::permission_denied) std::_Exit(5);
            }
            std::_Exit(0);
        },
        testing::ExitedWithCode(0), "");

    // Access comes back before the comparison, since a parent that is not the superuser could not
    // read the document otherwise.
    fs::permissions(store.historyURL(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(contents(store.historyURL()), before);
    EXPECT_EQ(namesIn(store.directory), (std::vector<std::string>{"history.backup.json", "history.json"}));
}

TEST(IoFaults, FileWhereTheDataFolderShouldBe) {
    ScratchFolder scratch;
    fs::path occupied = scratch.path() / "data";
    std::ofstream(occupied) << "not a folder";
    Store store(occupied);

    // With a plain file in the folder's place, loading gives an empty history and default
    // settings, while each save throws.
    EXPECT_EQ(store.loadHistory().history, History{});
    EXPECT_EQ(store.loadSettings(), AppSettings{});
    EXPECT_THROW(store.saveHistory(historyOf(1, 1)), std::system_error);
    EXPECT_THROW(store.save(AppSettings{}), std::system_error);

    HistoryEngine engine(store);
    EXPECT_EQ(engine.record(textWithRichData("kept in memory", 10), AppSettings{}, now).kind(),
              CaptureResult::Case::added);
    EXPECT_EQ(engine.add(preparedPicture(20, 10), pictureSnapshot(), AppSettings{}, now).ignoreReason(),
              IgnoreReason::unsupported);
    EXPECT_THROW(engine.save(), std::system_error);
    EXPECT_EQ(contents(occupied), "not a folder");
}

TEST(IoFaults, BlobFolderThatCannotBeWrittenKeepsTheHistoryWhole) {
    ScratchFolder scratch;
    Store store(scratch.path() / "data");
    store.saveHistory(historyOf(2, 10));
    // Only the blob folder's path is blocked. The data folder stays writable, which is why the
    // save below succeeds, unlike in the test before.
    std::ofstream(store.blobDirectory()) << "in the way";

    HistoryEngine engine(store);
    ASSERT_EQ(engine.history().count(), 2u);  // text entries need no blob folder
    CaptureResult text = engine.record(textWithRichData("styled", 100), AppSettings{}, now);
    ASSERT_EQ(text.kind(), CaptureResult::Case::added);
    EXPECT_TRUE(engine.history().items.front().richTypes.empty());
    EXPECT_EQ(engine.add(preparedPicture(20, 10), pictureSnapshot(), AppSettings{}, now).ignoreReason(),
              IgnoreReason::unsupported);

    engine.save();
    // The entry was stored without rich types, so the saved document refers to no blob that was
    // never written and loads back equal.
    EXPECT_EQ(store.loadHistory().history, engine.history());
    EXPECT_EQ(contents(store.blobDirectory()), "in the way");
}
