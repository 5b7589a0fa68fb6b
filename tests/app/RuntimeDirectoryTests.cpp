#include "app/platform/RuntimeDirectory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;

struct Owner {
    uid_t uid = 0;
    mode_t mode = 0;
    bool isFolder = false;
};

Owner ownerOf(const fs::path& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) return {};
    return {info.st_uid, static_cast<mode_t>(info.st_mode & 07777), S_ISDIR(info.st_mode)};
}

// No XDG_RUNTIME_DIR, and a temporary folder of the test's own standing in for the shared
// /tmp (sticky and open to everyone like it), so the real one is never touched.
class RuntimeDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.isValid());
        for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
            if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
            else saved_.emplace_back(name, std::nullopt);
        }
        temporary_ = fs::path(scratch_.path().toStdString()) / "tmp";
        fs::create_directory(temporary_);
        ::chmod(temporary_.c_str(), 01777);
        unsetenv("XDG_RUNTIME_DIR");
        setenv("TMPDIR", temporary_.c_str(), 1);
    }
    void TearDown() override {
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    fs::path fixedName() const { return temporary_ / ("vellumor-" + std::to_string(geteuid())); }

    QTemporaryDir scratch_;
    fs::path temporary_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(RuntimeDirectoryTest, UsesTheFixedNameWhenItIsOrBecomesOurs) {
    EXPECT_EQ(RuntimeDirectory::path(), fixedName());
    EXPECT_EQ(ownerOf(fixedName()).mode, 0700u);
    ::chmod(fixedName().c_str(), 0755);  // ours, but opened up: closed again
    EXPECT_EQ(RuntimeDirectory::path(), fixedName());
    EXPECT_EQ(ownerOf(fixedName()).mode, 0700u);
}

TEST_F(RuntimeDirectoryTest, ANameTakenByAnotherUserLeadsToAFolderOfOurOwnThatLaterStartsFindAgain) {
    const fs::path elsewhere = temporary_ / "someone-elses";
    fs::create_directory(elsewhere);
    ::chmod(elsewhere.c_str(), 0777);
    const struct {
        const char* name;
        bool (*take)(const fs::path& name, const fs::path& elsewhere);
    } takers[] = {
        {"a link to another folder",
         [](const fs::path& name, const fs::path& target) { return symlink(target.c_str(), name.c_str()) == 0; }},
        {"a file", [](const fs::path& name, const fs::path&) { return std::ofstream(name).good(); }},
        {"another user's folder",
         [](const fs::path& name, const fs::path&) {
             // Only root can give a folder away; as anyone else this case is the link's.
             return geteuid() == 0 && mkdir(name.c_str(), 0700) == 0 && chown(name.c_str(), 65534, 65534) == 0;
         }},
    };
    for (const auto& taker : takers) {
        SCOPED_TRACE(taker.name);
        fs::remove_all(fixedName());
        for (const auto& entry : fs::directory_iterator(temporary_)) {
            if (entry.path() != elsewhere) fs::remove_all(entry.path());
        }
        if (!taker.take(fixedName(), elsewhere)) continue;
        const Owner before = ownerOf(fixedName());

        const fs::path folder = RuntimeDirectory::path();
        EXPECT_NE(folder, fixedName());
        EXPECT_EQ(folder.parent_path(), temporary_);
        EXPECT_EQ(folder.filename().string().rfind(fixedName().filename().string() + ".", 0), 0u);
        const Owner made = ownerOf(folder);
        EXPECT_TRUE(made.isFolder);
        EXPECT_EQ(made.uid, geteuid());
        EXPECT_EQ(made.mode, 0700u);

        // A second start, and a subfolder for a private clipboard, land in the same place.
        EXPECT_EQ(RuntimeDirectory::path(), folder);
        EXPECT_EQ(RuntimeDirectory::subfolder("pasteboards"), folder / "pasteboards");

        // What the other user made is left as it was, and nothing was put in it.
        const Owner after = ownerOf(fixedName());
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.mode, before.mode);
        EXPECT_EQ(ownerOf(elsewhere).mode, 0777u);
        EXPECT_TRUE(fs::is_empty(elsewhere));
    }
}

TEST_F(RuntimeDirectoryTest, FoldersBesideATakenNameThatAreNotOursAreNeverUsed) {
    const fs::path elsewhere = temporary_ / "someone-elses";
    fs::create_directory(elsewhere);
    ASSERT_EQ(symlink(elsewhere.c_str(), fixedName().c_str()), 0);
    const std::string beside = fixedName().string() + ".";
    // A link dressed as one of our folders, sorting first; one of ours left open; a name
    // of the wrong length.
    ASSERT_EQ(symlink(elsewhere.c_str(), (beside + "AAAAAA").c_str()), 0);
    ASSERT_EQ(mkdir((beside + "BBBBBB").c_str(), 0755), 0);
    ::chmod((beside + "BBBBBB").c_str(), 0755);
    ASSERT_EQ(mkdir((beside + "CC").c_str(), 0700), 0);

    const fs::path folder = RuntimeDirectory::path();
    for (const char* taken : {"AAAAAA", "BBBBBB", "CC"}) EXPECT_NE(folder, beside + taken);
    EXPECT_EQ(ownerOf(folder).mode, 0700u);
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST_F(RuntimeDirectoryTest, ATemporaryFolderWhereNothingCanBeMadeIsAnError) {
    setenv("TMPDIR", "/proc", 1);
    EXPECT_THROW(RuntimeDirectory::path(), std::system_error);
}

}  // namespace
}  // namespace vellumor::platform
