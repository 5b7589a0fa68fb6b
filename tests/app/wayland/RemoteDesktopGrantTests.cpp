// The remembered portal grant: a token read back as written, owner-only, and a file that
// holds no token (damaged, too long, a link planted in its place) read as none.
#include "app/platform/wayland/RemoteDesktopGrant.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <fstream>

namespace vellumor::platform {
namespace {

TEST(RemoteDesktopGrantTest, ATokenIsReadBackAsWrittenAndReplacedOwnerOnly) {
    QTemporaryDir scratch;
    const std::filesystem::path folder = scratch.filePath("data").toStdString();
    RemoteDesktopGrant grant(folder);
    EXPECT_FALSE(grant.token()) << "a token before any was remembered";
    const mode_t umask = ::umask(0);  // a careless umask does not widen the file
    const bool remembered = grant.remember("1f0e6a0c-7b1d-4c55-9d1e-3c3a9e1b2f40");
    ::umask(umask);
    ASSERT_TRUE(remembered);
    EXPECT_EQ(grant.token(), "1f0e6a0c-7b1d-4c55-9d1e-3c3a9e1b2f40");
    struct stat status {};
    ASSERT_EQ(::stat(grant.file().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    ASSERT_TRUE(grant.remember("a-second-token"));
    EXPECT_EQ(grant.token(), "a-second-token");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1) << "a temporary file was left";
    grant.forget();
    EXPECT_FALSE(grant.token());
    grant.forget();  // nothing to forget is no error
}

TEST(RemoteDesktopGrantTest, AFileThatHoldsNoTokenIsNone) {
    QTemporaryDir scratch;
    const std::filesystem::path folder = scratch.path().toStdString();
    RemoteDesktopGrant grant(folder);
    struct Case {
        const char* name;
        std::string content;
    };
    const std::vector<Case> cases{
        {"empty", ""},
        {"two lines", "token\nmore"},
        {"a space inside", "a token"},
        {"a control byte", std::string("tok\x01en")},
        {"longer than any token", std::string(RemoteDesktopGrant::maxTokenLength + 1, 'a')},
        {"much longer", std::string(1 << 20, 'a')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(grant.file(), std::ios::binary | std::ios::trunc) << c.content;
        EXPECT_FALSE(grant.token());
        EXPECT_FALSE(grant.remember(c.content)) << "written as a token";
    }
    std::ofstream(grant.file(), std::ios::binary | std::ios::trunc) << std::string(RemoteDesktopGrant::maxTokenLength, 'a');
    EXPECT_TRUE(grant.token()) << "a token of the longest length";

    // A link planted in its place is not followed.
    std::filesystem::remove(grant.file());
    const std::filesystem::path elsewhere = folder / "elsewhere";
    std::ofstream(elsewhere) << "planted-token";
    std::filesystem::create_symlink(elsewhere, grant.file());
    EXPECT_FALSE(grant.token());
}

}  // namespace
}  // namespace vellumor::platform
