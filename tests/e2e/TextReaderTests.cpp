// A picture of dense glyph-like strokes, which keeps the text engine busy for many seconds
// before it reads a single word, copied into the running program: its reader, a process
// of its own, is cut off at the program's limit of 10 s, the picture is remembered as one
// without text, and quitting in the middle of such a reading ends the reader at once.
#include <QImage>
#include <cerrno>
#include <csignal>

#include "EndToEnd.h"
#include "core/Store.h"
#include "tests/core/DenseStrokes.h"

namespace vellumor::e2e {
namespace {

constexpr auto limit = 10s;

// The program's text reader while one runs: a child of one of its threads.
std::optional<pid_t> readerOf(pid_t program) {
    std::error_code error;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(program) + "/task", error)) {
        std::ifstream children(task.path() / "children");
        for (pid_t child = 0; children >> child;) {
            std::ifstream command("/proc/" + std::to_string(child) + "/comm");
            std::string name;
            std::getline(command, name);
            if (name.starts_with("vellumor-text")) return child;
        }
    }
    return std::nullopt;
}

bool isGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class TextReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        picture = fs::path(std::getenv("HOME")) / "dense.png";
        const auto grey = test::denseStrokes();
        const QImage image(grey.pixels.data(), grey.width, grey.height, grey.width, QImage::Format_Grayscale8);
        ASSERT_TRUE(image.save(QString::fromStdString(picture.string()), "PNG"));
    }

    // Copies the picture into the program and gives its reader once it has started on it.
    std::optional<pid_t> copyAndAwaitReader(Program& program, const fs::path& data) {
        owner = copy({"image/png", "@" + QString::fromStdString(picture.string())});
        if (!waitUntil([&] { return entriesIn(data).size() == 1; }, 30s)) return std::nullopt;
        std::optional<pid_t> reader;
        waitUntil([&] { return (reader = readerOf(program.pid())).has_value(); }, 30s);
        return reader;
    }

    fs::path picture;
    std::unique_ptr<Owner> owner;
};

TEST_F(TextReaderTest, APictureThatKeepsTheReaderBusyIsCutOffAtTheLimitAndRememberedAsWithoutText) {
    const fs::path data = dataFolder("data-reader-limit");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    const auto reader = copyAndAwaitReader(program, data);
    ASSERT_TRUE(reader.has_value()) << "no reader was started for the picture";
    const auto started = std::chrono::steady_clock::now();

    ASSERT_TRUE(waitUntil([&] { return isGone(*reader); }, 60s));
    const double took = secondsSince(started);
    // The limit counts from when the picture reaches the reader, after it loaded its
    // language data (a second or two in a sanitizer build).
    EXPECT_GT(took, 9.0) << "the reader stopped before the limit: it failed instead";
    EXPECT_LT(took, 10.0 + 1.0 + 2.0) << "read for " << took << " s against a limit of 10 s";
    EXPECT_TRUE(program.isRunning());

    // Written as soon as the program hears the reading gave nothing, not only at the end;
    // the reader's end reaches it a moment after the process is gone.
    const std::string hash = entriesIn(data).front().contentHash.string();
    const auto listed = [&] {
        std::ifstream list(Store(data).picturesWithoutTextURL());
        return std::string((std::istreambuf_iterator<char>(list)), {});
    };
    EXPECT_TRUE(waitUntil([&] { return listed().find(hash) != std::string::npos; }, 10s))
        << "not remembered: it would be read again at every start";
    program.signal(SIGTERM);
    ASSERT_EQ(program.waitForExit(), 0);
    EXPECT_NE(listed().find(hash), std::string::npos) << "the list lost the picture at the quit";
}

TEST_F(TextReaderTest, QuittingWhileThePictureIsReadEndsTheReaderWithTheProgram) {
    const fs::path data = dataFolder("data-reader-quit");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    const auto reader = copyAndAwaitReader(program, data);
    ASSERT_TRUE(reader.has_value());
    testing::settle(2s);  // deep in the picture by now
    ASSERT_FALSE(isGone(*reader));

    const auto quit = std::chrono::steady_clock::now();
    program.signal(SIGTERM);
    ASSERT_EQ(program.waitForExit(5s), 0);
    const double took = secondsSince(quit);
    EXPECT_LE(took, 1.0) << "quit took " << took << " s";
    EXPECT_TRUE(isGone(*reader));
}

}  // namespace
}  // namespace vellumor::e2e
