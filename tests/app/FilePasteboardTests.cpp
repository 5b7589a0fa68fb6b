/*
 * Checks a pasteboard that lives in files, where every instance opened under one name sees the
 * same content, even from another process. The fixture points XDG_RUNTIME_DIR at a new temporary
 * folder before each test, which has to happen before a pasteboard is opened because its files go
 * below that folder. The tests then write through one instance and read through the same one, a
 * second one or the command line tool, and also look at the files' permissions and location.
 */
#include "app/platform/headless/FilePasteboard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "TestSupport.h"
#include "app/platform/PasteboardTypes.h"

namespace vellumor::platform {
namespace {

namespace T = PasteboardTypes;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Gives the permission bits alone, so a regular file's 0100600 becomes 0600. lstat describes a
// link itself and not its target. If it fails, the zeroed struct yields 0, which matches none of
// the expected modes.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    lstat(path.c_str(), &info);
    return info.st_mode & 0777;
}

// Every test gets a runtime folder of its own, as a fresh login session would.
class FilePasteboardTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(scratch_.isValid());
        runtime_ = fs::path(scratch_.path().toStdString()) / "run";
        fs::create_directory(runtime_);
        // Sets exactly 0700, whatever umask the test runs under, as is required of a runtime
        // folder.
        fs::permissions(runtime_, fs::perms::owner_all);
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    QTemporaryDir scratch_;
    fs::path runtime_;
};

TEST_F(FilePasteboardTest, KeepsEveryTypeInOrderAndCountsWrites) {
    FilePasteboard pasteboard = FilePasteboard::named("tests");
    // A pasteboard nobody has written to counts as 0 changes and has no types; opening it isn't a
    // change.
    EXPECT_EQ(pasteboard.changeCount(), 0);
    EXPECT_THAT(pasteboard.types(), IsEmpty());

    // Holds zero bytes, a newline and 0xFF, so storage that treats content as text or as a C
    // string would damage it.
    const Bytes picture{0x89, 'P', 'N', 'G', 0, 0xFF, '\n', 0};
    // The last type name has a slash, a newline and something that looks like an escape. It must
    // survive being stored, with "%0A" coming back as those three characters and not as a newline.
    pasteboard.write({{T::string, bytes("line one\nline two")},
                      {T::ownItem, {}},
                      {T::png, picture},
                      {"odd/type with\nnewline %0A", bytes("x")}});
    EXPECT_EQ(pasteboard.changeCount(), 1);
    EXPECT_THAT(pasteboard.types(),
                ElementsAre(T::string, T::ownItem, T::png, "odd/type with\nnewline %0A"));
    EXPECT_EQ(pasteboard.string(T::string), "line one\nline two");
    EXPECT_EQ(pasteboard.data(T::ownItem), Bytes{});  // present, and empty
    EXPECT_EQ(pasteboard.data(T::png), picture);
    EXPECT_EQ(pasteboard.string("odd/type with\nnewline %0A"), "x");
    // An absent type gives nullopt, unlike the item marker above, which is present with no bytes.
    EXPECT_EQ(pasteboard.data(T::html), std::nullopt);

    // A write replaces the whole content: the types of the first write are gone, not merged.
    pasteboard.write({{T::html, bytes("<p>")}});
    EXPECT_EQ(pasteboard.changeCount(), 2);
    EXPECT_THAT(pasteboard.types(), ElementsAre(T::html));
    EXPECT_EQ(pasteboard.string(T::string), std::nullopt);

    // Clearing raises the count as well, from 2 to 3, so a reader that compares counts notices it.
    pasteboard.clear();
    EXPECT_EQ(pasteboard.changeCount(), 3);
    EXPECT_THAT(pasteboard.types(), IsEmpty());
}

TEST_F(FilePasteboardTest, SharesContentBetweenInstancesOfOneNameOnly) {
    FilePasteboard writer = FilePasteboard::named("shared");
    FilePasteboard reader = FilePasteboard::named("shared");
    FilePasteboard other = FilePasteboard::named("other");
    writer.write({{T::fileURL, bytes("file:///tmp/a\nfile:///tmp/b%20c\n")}});
    // The reader was opened before the write, so it must look at the files when asked and not keep
    // what it found on opening.
    EXPECT_EQ(reader.changeCount(), 1);
    // The newline at the end doesn't produce a third, empty URL, and %20 stays encoded.
    EXPECT_THAT(reader.fileURLs(), ElementsAre("file:///tmp/a", "file:///tmp/b%20c"));
    EXPECT_EQ(other.changeCount(), 0);
    EXPECT_THAT(other.types(), IsEmpty());
}

TEST_F(FilePasteboardTest, KeepsItsFilesPrivateAndItsNameInsideItsFolder) {
    FilePasteboard pasteboard = FilePasteboard::named("../../escape");
    pasteboard.write({{T::string, bytes("secret")}});
    const fs::path pasteboards = runtime_ / "vellumor" / "pasteboards";
    // The name has to be turned into a single folder name directly below the pasteboards folder.
    EXPECT_EQ(pasteboard.folder().parent_path(), pasteboards);
    // Where the name would lead if it were simply appended: two levels up from pasteboards is the
    // runtime folder.
    EXPECT_FALSE(fs::exists(runtime_ / "escape"));
    EXPECT_EQ(modeOf(runtime_ / "vellumor"), 0700u);
    EXPECT_EQ(modeOf(pasteboard.folder()), 0700u);
    for (const auto& entry : fs::recursive_directory_iterator(pasteboard.folder())) {
        // Linux reports links with mode 0777 whatever they point to, so the check can't apply to
        // them.
        if (entry.is_symlink()) continue;
        EXPECT_EQ(modeOf(entry.path()), entry.is_directory() ? 0700u : 0600u) << entry.path();
    }
}

TEST_F(FilePasteboardTest, RefusesAFolderThatIsALink) {
    // In a shared temporary folder another user could plant the name first.
    fs::create_directory(runtime_ / "elsewhere");
    // Must be in place before the pasteboard is opened; the refusal is expected from opening,
    // before any content is written.
    fs::create_directory_symlink(runtime_ / "elsewhere", runtime_ / "vellumor");
    EXPECT_THROW(FilePasteboard::named("tests"), std::system_error);
}

TEST_F(FilePasteboardTest, WatchedClipboardIsTheNamedOneWhenTheEnvironmentNamesIt) {
    setenv("VELLUMOR_PASTEBOARD", "watched", 1);
    auto watched = makeWatchedPasteboard();
    // Removed before the first write: the name is taken when the pasteboard is made, and later
    // uses must keep to it.
    unsetenv("VELLUMOR_PASTEBOARD");
    watched->write({{T::string, bytes("seen")}});
    FilePasteboard named = FilePasteboard::named("watched");
    EXPECT_EQ(named.string(T::string), "seen");
    EXPECT_EQ(named.changeCount(), watched->changeCount());
}

TEST_F(FilePasteboardTest, CommandLineToolWritesAndReadsWithoutADisplay) {
    unsetenv("DISPLAY");
    const QString tool = VELLUMOR_PASTEBOARD_TOOL;
    const QString png = QString::fromStdString((runtime_ / "picture.png").string());
    {
        // The picture contains a zero byte, which a command line argument can't carry, so the tool
        // gets it as a file. Closing the file flushes it before the tool starts.
        std::FILE* file = std::fopen(png.toLocal8Bit().constData(), "wb");
        ASSERT_NE(file, nullptr);
        const unsigned char picture[] = {0x89, 'P', 'N', 'G', 0, 1, 2};
        std::fwrite(picture, 1, sizeof picture, file);
        std::fclose(file);
    }
    // Each option adds one type: -t with text, -e without data, -f from a file. Their order
    // becomes the order of the types.
    auto wrote = testing::run(tool, {"--name", "cli", "write", "-t", T::string, "from the tool",
                                     "-e", T::ownItem, "-f", T::png, png});
    ASSERT_TRUE(wrote.finished);
    EXPECT_EQ(wrote.exitCode, 0);

    FilePasteboard pasteboard = FilePasteboard::named("cli");
    EXPECT_THAT(pasteboard.types(), ElementsAre(T::string, T::ownItem, T::png));
    EXPECT_EQ(pasteboard.string(T::string), "from the tool");
    EXPECT_EQ(pasteboard.data(T::png), (Bytes{0x89, 'P', 'N', 'G', 0, 1, 2}));

    // Now the other direction: this process writes and the tool reads. The write replaces all that
    // the tool stored.
    pasteboard.write({{T::html, bytes("<i>back</i>")}});
    auto types = testing::run(tool, {"--name", "cli", "types"});
    EXPECT_EQ(types.output, QByteArray("public.html\n"));
    auto read = testing::run(tool, {"--name", "cli", "read", T::html});
    EXPECT_EQ(read.exitCode, 0);
    // The content comes out exactly as stored, with no newline added, unlike the listings of types
    // and count.
    EXPECT_EQ(read.output, QByteArray("<i>back</i>"));
    // The string went with the earlier content, and a missing type is reported through exit code
    // 1.
    auto missing = testing::run(tool, {"--name", "cli", "read", T::string});
    EXPECT_EQ(missing.exitCode, 1);
    auto count = testing::run(tool, {"--name", "cli", "count"});
    // One write by the tool and one by this process share a single count.
    EXPECT_EQ(count.output, QByteArray("2\n"));
}

}  // namespace
}  // namespace vellumor::platform
