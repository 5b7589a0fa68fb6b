// Right after a paste the program still holds the clipboard; a hostile owner that takes it
// over while the program's main thread is busy is read within the same bounds as any other:
// the program never reads it through its toolkit's own unbounded reader.
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <thread>

#include "EndToEnd.h"

namespace vellumor::e2e {
namespace {

// Holds one thread of another process still, as a long piece of work on it would, while the
// process's other threads go on. The main thread's id is the process id.
class HeldThread {
public:
    explicit HeldThread(pid_t thread) : thread_(thread) {
        if (::ptrace(PTRACE_SEIZE, thread_, nullptr, nullptr) != 0) return;
        int status = 0;
        held_ = ::ptrace(PTRACE_INTERRUPT, thread_, nullptr, nullptr) == 0 &&
                ::waitpid(thread_, &status, __WALL) == thread_ && WIFSTOPPED(status);
    }
    ~HeldThread() { release(); }
    HeldThread(const HeldThread&) = delete;
    HeldThread& operator=(const HeldThread&) = delete;

    bool isHeld() const { return held_; }
    void release() {
        if (!held_) return;
        ::ptrace(PTRACE_DETACH, thread_, nullptr, nullptr);
        held_ = false;
    }

private:
    pid_t thread_;
    bool held_ = false;
};

// The panel's first row pasted: the program writes it to the clipboard and owns it.
bool pasteTheNewestEntry(Program& program, const std::string& text) {
    auto key = [](const QString& name) { return testing::run("xdotool", {"key", name}).exitCode == 0; };
    return key("super+shift+v") && waitUntil([&] { return panelShown(program.pid()); }) && key("Return") &&
           waitUntil([&] { return !panelShown(program.pid()); }) && waitUntil([&] {
               return testing::run("xclip", {"-o", "-selection", "clipboard"}).output == QByteArray::fromStdString(text);
           });
}

TEST(HostileOwnerAfterPaste, AnOwnerTakingOverFromThePasteWhileTheProgramIsBusyIsReadWithinBounds) {
    struct Case {
        const char* name;
        QStringList options;
        bool answers;
    };
    const std::vector<Case> cases{
        {"offers a million targets", {"--targets", "1000000"}, true},
        {"never answers", {"--silent"}, false},
    };
    const fs::path data = dataFolder("data-hostile-after-paste");
    Program program(data);
    ASSERT_TRUE(program.waitUntilReady());
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string pasted = "pasted before an owner that " + std::string(c.name);
        {
            auto first = copyText(QString::fromStdString(pasted));
            ASSERT_TRUE(waitUntil([&] { return entryWithText(data, pasted).has_value(); }));
        }
        ASSERT_TRUE(pasteTheNewestEntry(program, pasted)) << "the program did not paste";

        const std::string offered = "taken over after a paste " + std::to_string(++round);
        std::unique_ptr<Owner> owner;
        {
            HeldThread busy(program.pid());
            ASSERT_TRUE(busy.isHeld()) << "the program's main thread could not be held";
            owner = copy(c.options + QStringList{"UTF8_STRING", QString::fromStdString(offered)});
            // Long enough for the change to be announced to a waiting main thread.
            std::this_thread::sleep_for(30ms);
        }
        // Bounded as for any owner: the names of a million targets within the change's
        // deadline (5 s), a silent owner within its step's (1 s), with a margin for a
        // sanitizer build.
        if (c.answers) {
            EXPECT_TRUE(waitUntil([&] { return entryWithText(data, offered).has_value(); }, 4s)) << "not recorded in time";
        } else {
            ASSERT_TRUE(owner->waitForLine("requested TARGETS", 5s)) << "the copy was not noticed";
            const std::string afterwards = "copied after a silent owner " + std::to_string(round);
            auto plain = copyText(QString::fromStdString(afterwards));
            EXPECT_TRUE(waitUntil([&] { return entryWithText(data, afterwards).has_value(); }, 3s))
                << "the program was held up past the bound";
        }
        EXPECT_TRUE(program.opensItsPanelOnASecondStart(data)) << "the panel did not open on a second start";
    }
}

}  // namespace
}  // namespace vellumor::e2e
