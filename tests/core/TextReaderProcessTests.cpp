// The text reader in a process of its own: what it reads, and that no picture, no answer
// and no hang of the reader can hold a reading past its limit or its cancellation.
#include "core/TextReaderProcess.h"

#include "tests/core/DenseStrokes.h"
#include "tests/core/TestPictures.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

using namespace vellumor;
using namespace std::chrono;
namespace fs = std::filesystem;
namespace Protocol = TextReaderProtocol;

namespace {

using Colour = std::vector<double>;

// Signal 0 delivers nothing and only asks whether the pid exists. A child that has exited but was
// not yet waited for still counts as existing, so this is true only once the child has been reaped
// as well. A refusal for another reason, such as EPERM, does not count as gone.
bool isGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The steady clock cannot be set back or forward, so a change of the system time does not disturb
// the limits measured here.
double secondsSince(steady_clock::time_point start) {
    return duration<double>(steady_clock::now() - start).count();
}

// A reader of our own making: a shell that says the bytes given, in order, and does what
// the script says between them. Bytes are written as octal escapes, so any byte can be said.
std::string say(const std::string& bytes) {
    std::string escaped;
    // The byte must be unsigned: a negative char would be widened to an int and print as far more
    // than three octal digits.
    for (const unsigned char byte : bytes) {
        char octal[8];
        // Always three digits, so a digit that follows is not taken into the escape: 'I' is 73,
        // written \111. With the backslash and the terminator that takes 5 of the 8 chars.
        std::snprintf(octal, sizeof octal, "\\%03o", byte);
        escaped += octal;
    }
    // The answer goes out on descriptor 0, which therefore serves both directions; descriptor 1 of
    // the child is /dev/null, so a plain printf would be lost.
    return "printf '" + escaped + "' >&0; ";
}
const std::string greeting = say(Protocol::encodeReply(Protocol::Status::ready));

// The cap is passed on even when it is nullopt, so a script runs without one unless the test names
// a figure.
TextReaderProcess::Options shell(const std::string& script, std::optional<std::uint64_t> memoryCap = std::nullopt) {
    return {.program = "/bin/sh", .arguments = {"-c", script}, .memoryCap = memoryCap};
}

// Gives each test a fresh folder for its pictures and removes it afterwards. Readers are locals of
// the test body, so they are destroyed before TearDown deletes the files.
class TextReaderProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        test::startVips();
        // The pid in the name keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("vellumor-reader-tests-" + std::to_string(getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    static TextReaderProcess::Options realReader() {
        auto options = TextReaderProcess::reading({"eng"});
        options.program = VELLUMOR_TEXT_READER;
        return options;
    }

    fs::path save(const vips::VImage& image, const std::string& name) {
        const auto path = folder_ / name;
        image.pngsave(path.c_str());
        return path;
    }

    // A line of text; `grain` below it, faint enough to read as paper, makes the file
    // hundreds of kilobytes long.
    fs::path note(int grain = 0) {
        const auto mask = vips::VImage::text("Quarterly budget meeting moved to Thursday",
                                             vips::VImage::option()->set("font", "DejaVu Sans 14")->set("dpi", 72));
        // Adding 255 to black gives white in a wider format, hence the cast back to bytes.
        // draw_mask changes pixels in place, so the canvas must first be a memory image of its
        // own.
        auto canvas = (vips::VImage::black(std::max(mask.width() + 80, grain), mask.height() + 80 + grain) + 255)
                          .cast(VIPS_FORMAT_UCHAR)
                          .copy_memory();
        canvas.draw_mask({25}, mask, 40, 40);
        if (grain > 0) {
            // Noise hardly compresses, which is what makes the PNG long. With a mean of 245 and a
            // sigma of 2 it stays near white, far from the ink value of 25.
            const auto paper = vips::VImage::gaussnoise(grain, grain, vips::VImage::option()->set("sigma", 2.0)->set("mean", 245.0));
            // The grain starts right below the text and its 40 pixel margins. The canvas was made
            // exactly `grain` taller for it, so nothing is cut off.
            canvas = canvas.insert(paper.cast(VIPS_FORMAT_UCHAR), 0, mask.height() + 80);
        }
        return save(canvas, grain > 0 ? "long-note.png" : "note.png");
    }

    fs::path denseStrokes() {
        const auto grey = test::denseStrokes();
        // libvips uses the buffer without copying it, so `grey` must stay alive until save() has
        // written the file.
        return save(vips::VImage::new_from_memory(const_cast<std::uint8_t*>(grey.pixels.data()), grey.pixels.size(),
                                                  grey.width, grey.height, 1, VIPS_FORMAT_UCHAR),
                    "dense.png");
    }

    fs::path folder_;
};

TEST_F(TextReaderProcessTest, ReadsPictureAfterPictureInOneIdleProcessUntilLetGo) {
    TextReaderProcess reader(realReader());
    EXPECT_EQ(reader.pid(), std::nullopt) << "nothing runs before the first picture";
    const auto png = note();
    const auto first = reader.read(png, {});
    ASSERT_TRUE(first.has_value());
    EXPECT_NE(first->find("Thursday"), std::string::npos) << *first;
    const auto pid = reader.pid();
    ASSERT_TRUE(pid.has_value());
    EXPECT_EQ(sched_getscheduler(*pid), SCHED_IDLE);

    EXPECT_EQ(reader.read(png, {}), first);
    EXPECT_EQ(reader.pid(), pid) << "the language data stays loaded between pictures";
    const auto longNote = note(1200);
    // Guards the test itself: if the note came out at 512 KiB or less, the read below would no
    // longer show that long files arrive whole.
    ASSERT_GT(fs::file_size(longNote), std::uintmax_t{512} << 10);
    const auto whole = reader.read(longNote, {});
    ASSERT_TRUE(whole.has_value());
    EXPECT_NE(whole->find("Thursday"), std::string::npos) << "a file of hundreds of kilobytes is sent whole: " << *whole;
    EXPECT_EQ(reader.pid(), pid);

    reader.stop();
    EXPECT_EQ(reader.pid(), std::nullopt);
    EXPECT_TRUE(isGone(*pid));
    EXPECT_EQ(reader.read(png, {}), first) << "the next picture starts another";
}

TEST_F(TextReaderProcessTest, APictureThatRunsPastTheLimitIsCutOffThereAndGivesNoText) {
    TextReaderProcess reader(realReader());
    ASSERT_TRUE(reader.read(note(), {}).has_value());  // the reader started and loaded its data
    // Noted now, because the read that runs out of time ends this process and the pid is needed
    // afterwards to check that.
    const pid_t pid = *reader.pid();

    const auto limit = milliseconds{1000};
    const fs::path dense = denseStrokes();  // written before the clock starts
    const auto start = steady_clock::now();
    const auto text = reader.read(dense, {.timeLimit = limit});
    const double took = secondsSince(start);
    // The optional must hold a value here: running out of time counts as a picture without text,
    // whereas a cancelled read gives nullopt.
    EXPECT_EQ(text, "");
    EXPECT_GE(took, 1.0) << "given up before the limit: the reading failed rather than ran out of time";
    EXPECT_LT(took, 2.0) << "read for " << took << " s against a limit of 1 s";
    EXPECT_TRUE(isGone(pid));

    const auto next = reader.read(note(), {});
    ASSERT_TRUE(next.has_value());
    EXPECT_NE(next->find("Thursday"), std::string::npos);
}

TEST_F(TextReaderProcessTest, CancellingEndsTheReaderAtOnceWhateverItIsDoing) {
    TextReaderProcess reader(realReader());
    const auto dense = denseStrokes();
    // Cancelled while the reader starts, and while it is deep in the dense picture.
    for (const bool started : {false, true}) {
        SCOPED_TRACE(started);
        // In the first round no process exists yet, so the cancellation falls into the start. In
        // the second, a plain read brings up a new reader first, since the first round ended the
        // old one.
        if (started) {
            ASSERT_TRUE(reader.read(note(), {}).has_value());
        }
        std::atomic<bool> cancelled{false};
        std::atomic<steady_clock::time_point::rep> cancelledAt{0};
        std::thread canceller([&] {
            std::this_thread::sleep_for(started ? milliseconds{500} : milliseconds{50});
            // The time is stored before the flag. The other way round, the read could return
            // before the time was taken, and the delay would come out too small.
            cancelledAt = steady_clock::now().time_since_epoch().count();
            cancelled = true;
        });
        // The limit of 60 s lies far beyond both delays, so it cannot be what ends the read.
        const auto text = reader.read(dense, {.cancelled = [&] { return cancelled.load(); }, .timeLimit = seconds{60}});
        // Taken before the join, so that waiting for the thread is not counted as part of the
        // delay.
        const auto returned = steady_clock::now().time_since_epoch().count();
        canceller.join();
        EXPECT_EQ(text, std::nullopt);
        const double late = duration<double>(steady_clock::duration(returned - cancelledAt.load())).count();
        EXPECT_LE(late, 0.5) << "stopped " << late << " s after being cancelled";
        EXPECT_EQ(reader.pid(), std::nullopt);
    }
}

// Whatever the reader answers, the reading ends by its limit; anything but a well-formed
// reply is no text, and a reader that never got ready reads nothing.
TEST_F(TextReaderProcessTest, AReaderThatMisbehavesGivesNoTextOrNothingAndNeverHangs) {
    const std::string readReply = say(Protocol::encodeReply(Protocol::Status::read, "Invoice 4711"));
    std::string oversized = Protocol::encodeReply(Protocol::Status::read);
    // Bytes 8 to 11 become ff ff ff 7f, which read as a little-endian number is 0x7fffffff, or
    // 2147483647, while no text follows.
    oversized[8] = '\xff', oversized[9] = '\xff', oversized[10] = '\xff', oversized[11] = '\x7f';
    struct Case {
        const char* name;
        std::string script;
        std::optional<std::string> expected;
    };
    // The scripts never look at the picture; their answers are simply sent ahead. `exec sleep 30`
    // replaces the shell and keeps the descriptor open, so the reading has to end by itself rather
    // than by the other side closing. The cases with `exit 0` cover that closing.
    const std::vector<Case> cases{
        {"a well-formed reply", greeting + readReply + "exec sleep 30", "Invoice 4711"},
        {"bytes that are no reply", greeting + say("Invoice 4711 and more") + "exec sleep 30", ""},
        {"a text longer than any reply", greeting + say(oversized) + "exec sleep 30", ""},
        {"a text cut short", greeting + say(Protocol::encodeReply(Protocol::Status::read, "Invoice").substr(0, 15)) +
                                 "exec sleep 30",
         ""},
        {"a text that is not UTF-8", greeting + say(Protocol::encodeReply(Protocol::Status::read, "\xff\xfe")) +
                                         "exec sleep 30",
         ""},
        {"a greeting again", greeting + greeting + "exec sleep 30", ""},
        {"no answer at all", greeting + "exec sleep 30", ""},
        {"dying with the picture", greeting + "exit 0", ""},
        {"no greeting", "exit 0", std::nullopt},
        {"no language data", say(Protocol::encodeReply(Protocol::Status::unavailable)) + "exec sleep 30", std::nullopt},
        {"the picture cannot be read", greeting + say(Protocol::encodeReply(Protocol::Status::unreadable)) + "exec sleep 30",
         std::nullopt},
    };
    const auto png = note();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TextReaderProcess reader(shell(c.script));
        const auto start = steady_clock::now();
        EXPECT_EQ(reader.read(png, {.timeLimit = milliseconds{300}}), c.expected);
        // 0.3 s of limit plus one second for starting and ending the process, far less than the 30
        // s the script would sleep.
        EXPECT_LT(secondsSince(start), 1.3);
    }
    TextReaderProcess missing({.program = folder_ / "no-such-reader", .memoryCap = std::nullopt});
    EXPECT_EQ(missing.read(png, {}), std::nullopt);
}

TEST_F(TextReaderProcessTest, TheReaderGetsNothingOfOursButThePictureAndRunsUnderItsMemoryCap) {
    // A descriptor that any child that did not close it would inherit.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // A number below 3 would coincide with a standard descriptor, and the comparison below could
    // not tell a leak from it.
    ASSERT_GE(leaked, 3);
    TextReaderProcess reader(
        shell(greeting + say(Protocol::encodeReply(Protocol::Status::read, "read")) + "exec sleep 30", std::uint64_t{300} << 20));
    // This read starts the child while `leaked` is still open, which is the moment it could be
    // inherited.
    EXPECT_EQ(reader.read(note(), {}), "read");
    ::close(leaked);
    ASSERT_TRUE(reader.pid().has_value());
    const fs::path process = "/proc/" + std::to_string(*reader.pid());
    // What it holds once settled: while the shell answers, and while `sleep` starts, each
    // holds a file or two of its own for a moment.
    const auto held = [&] {
        std::set<std::string> open;
        for (const auto& entry : fs::directory_iterator(process / "fd")) open.insert(entry.path().filename().string());
        return open;
    };
    const std::set<std::string> standard{"0", "1", "2"};
    // Waits for up to 500 times 10 ms, about 5 s, and stops as soon as only the standard three are
    // left.
    for (int tries = 0; tries < 500 && held() != standard; ++tries) std::this_thread::sleep_for(milliseconds{10});
    EXPECT_EQ(held(), standard);
    EXPECT_EQ(fs::read_symlink(process / "fd" / "1"), "/dev/null");

    std::ifstream limits(process / "limits");
    std::string line;
    while (std::getline(limits, line) && !line.starts_with("Max address space")) {
    }
    // 300 << 20 is 314572800. It appears twice because the soft and the hard limit are both set,
    // so the child cannot raise its own cap; the spaces are the column padding of /proc.
    EXPECT_NE(line.find("314572800            314572800"), std::string::npos) << line;
}

TEST_F(TextReaderProcessTest, OnlyRegularFilesWithinBoundsAreSent) {
    // This script would answer "read" to whatever it was sent, so nullopt below can only mean that
    // the path was turned down beforehand.
    TextReaderProcess reader(shell(greeting + say(Protocol::encodeReply(Protocol::Status::read, "read")) + "exec sleep 30"));
    const fs::path fifo = folder_ / "fifo.png", empty = folder_ / "empty.png", link = folder_ / "link.png";
    // Opening a fifo for reading normally blocks until somebody writes, and nobody does here, so a
    // careless open would hang the test.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::ofstream(empty).close();
    // The link points to a perfectly readable note, so it is refused for being a link and not for
    // what it leads to.
    fs::create_symlink(note(), link);
    for (const fs::path& path : {fifo, empty, link, folder_ / "missing.png", folder_}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(reader.read(path, {}), std::nullopt);
    }
    EXPECT_EQ(reader.pid(), std::nullopt) << "no reader is started for them";
}

}  // namespace
