// The command line: what each list of arguments asks for, and the program's answers to
// --help, --version and a mistake, which never reach a copy that already runs.
#include "app/shell/CommandLine.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "TestSupport.h"
#include "app/platform/SingleInstance.h"

namespace vellumor {
namespace {

using namespace CommandLine;
using namespace std::chrono_literals;

// Gives a command as one line of text, so that a failed comparison can be read. It leaves out the
// second value of Run, which --paste-next sets, so two different commands can give the same text.
// An alternative with no branch above the last line would make std::get throw
// std::bad_variant_access.
std::string describeCommand(const Command& command) {
    if (const auto* run = std::get_if<CommandLine::Run>(&command))
        return "run, panel " + std::to_string(static_cast<int>(run->panel));
    // A missing folder reads as "(none)", and a language other than nl reads as en.
    // RenderScreenshots{std::nullopt, AppLanguage::nl} gives "render into (none) in nl".
    if (const auto* render = std::get_if<RenderScreenshots>(&command))
        return "render into " + render->folder.value_or("(none)") + " in " +
               (render->language == AppLanguage::nl ? "nl" : "en");
    if (std::holds_alternative<AskCount>(command)) return "count";
    if (std::holds_alternative<ShowHelp>(command)) return "help";
    if (std::holds_alternative<ShowVersion>(command)) return "version";
    return "usage error: " + std::get<UsageError>(command).message;
}

// The rows also fix which rule wins. Arguments are read from left to right: --help before an
// unknown option gives the help, while the unknown option first gives the error. After a bare "--"
// even --help is an unexpected argument. When --render-screenshots is repeated, the last folder
// counts, and an option that follows it is not taken for its folder.
TEST(CommandLineTest, ReadsEachListOfArgumentsAsOneCommand) {
    struct Case {
        std::vector<std::string> arguments;
        Command expected;
    };
    // Run carries its namespace here because a test body is a member of a class derived from
    // testing::Test, whose own Run would be found first.
    const Case cases[] = {
        {{}, CommandLine::Run{}},
        {{"--show-panel"}, CommandLine::Run{PanelRequest::show}},
        {{"--toggle-panel"}, CommandLine::Run{PanelRequest::toggle}},
        {{"--toggle-panel", "--toggle-panel"}, CommandLine::Run{PanelRequest::toggle}},
        {{"--paste-next"}, CommandLine::Run{PanelRequest::none, true}},
        // Qt's own options are left for QApplication; a session manager restarts with -session.
        {{"-platform", "xcb", "--show-panel"}, CommandLine::Run{PanelRequest::show}},
        {{"-session", "10abc", "-reverse"}, CommandLine::Run{}},
        {{"--"}, CommandLine::Run{}},

        {{"--count"}, AskCount{}},
        {{"--count", "--count", "-platform", "xcb"}, AskCount{}},
        {{"--count", "--help"}, ShowHelp{}},

        {{"--help"}, ShowHelp{}},
        {{"-h"}, ShowHelp{}},
        {{"--show-panel", "--help"}, ShowHelp{}},
        {{"--help", "--no-such-option"}, ShowHelp{}},
        {{"--version"}, ShowVersion{}},
        {{"--render-screenshots", "out", "--version"}, ShowVersion{}},

        {{"--render-screenshots", "out"}, RenderScreenshots{"out", AppLanguage::en}},
        {{"--language", "nl", "--render-screenshots", "out"}, RenderScreenshots{"out", AppLanguage::nl}},
        {{"--render-screenshots=my shots", "--language=nl"}, RenderScreenshots{"my shots", AppLanguage::nl}},
        {{"--render-screenshots", "a", "--language", "en", "--render-screenshots", "b"},
         RenderScreenshots{"b", AppLanguage::en}},
        // Without a folder the renderer prints its own usage.
        {{"--render-screenshots"}, RenderScreenshots{std::nullopt, AppLanguage::en}},
        {{"--render-screenshots="}, RenderScreenshots{std::nullopt, AppLanguage::en}},
        {{"--render-screenshots", "--language", "nl"}, RenderScreenshots{std::nullopt, AppLanguage::nl}},

        {{"--no-such-option"}, UsageError{"unknown option '--no-such-option'"}},
        {{"--no-such-option=1"}, UsageError{"unknown option '--no-such-option'"}},
        {{"-x"}, UsageError{"unknown option '-x'"}},
        {{"--no-such-option", "--help"}, UsageError{"unknown option '--no-such-option'"}},
        {{"somefile"}, UsageError{"unexpected argument 'somefile'"}},
        {{"-"}, UsageError{"unexpected argument '-'"}},
        {{""}, UsageError{"unexpected argument ''"}},
        {{"--", "--help"}, UsageError{"unexpected argument '--help'"}},
        {{"--help=yes"}, UsageError{"option '--help' takes no value"}},
        {{"--show-panel=1"}, UsageError{"option '--show-panel' takes no value"}},
        {{"--show-panel", "--toggle-panel"}, UsageError{"--show-panel and --toggle-panel cannot be combined"}},
        {{"--toggle-panel", "--render-screenshots", "out"},
         UsageError{"--render-screenshots cannot be combined with --show-panel or --toggle-panel"}},
        {{"--render-screenshots", "out", "--language", "de"},
         UsageError{"option '--language' takes en or nl, not 'de'"}},
        {{"--render-screenshots", "out", "--language"}, UsageError{"option '--language' needs en or nl"}},
        {{"--language", "nl"}, UsageError{"option '--language' goes with --render-screenshots"}},
        {{"-platform"}, UsageError{"option '-platform' needs a value"}},
        {{"--count=yes"}, UsageError{"option '--count' takes no value"}},
        {{"--paste-next=1"}, UsageError{"option '--paste-next' takes no value"}},
        {{"--paste-next", "--toggle-panel"}, UsageError{"--paste-next cannot be combined with other options"}},
        {{"--count", "--paste-next"}, UsageError{"--paste-next cannot be combined with other options"}},
        {{"--paste-next", "--render-screenshots", "out"},
         UsageError{"--paste-next cannot be combined with other options"}},
        {{"--count", "--show-panel"},
         UsageError{"--count cannot be combined with --show-panel, --toggle-panel or --render-screenshots"}},
        {{"--render-screenshots", "out", "--count"},
         UsageError{"--count cannot be combined with --show-panel, --toggle-panel or --render-screenshots"}},
        {{"--count", "--language", "nl"}, UsageError{"option '--language' goes with --render-screenshots"}},
    };
    for (const Case& c : cases) {
        std::string shown;
        // The brackets keep an empty argument visible as [] and show that "--render-screenshots=my
        // shots" is one argument and not two. The first row has no arguments and leaves an empty
        // trace.
        for (const std::string& argument : c.arguments) shown += "[" + argument + "] ";
        SCOPED_TRACE(shown);
        // The texts are compared first for a readable message. The comparison of the whole values
        // then catches what the text leaves out, such as the true in the --paste-next row.
        EXPECT_EQ(describeCommand(parse(c.arguments)), describeCommand(c.expected));
        EXPECT_TRUE(parse(c.arguments) == c.expected);
    }
}

// The help, the usage after a mistake and the manual page all name every option the
// program takes, so that none of them can fall behind.
TEST(CommandLineTest, TheHelpTheUsageAndTheManualPageNameEveryOption) {
    // The path is built in as a macro. The assertion ends the test if the page can't be opened,
    // since an empty page would otherwise fail once for each option.
    QFile manual(VELLUMOR_MANUAL_PAGE);
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly)) << VELLUMOR_MANUAL_PAGE;
    const std::string page = manual.readAll().toStdString();
    const std::string text = help();
    // This list is kept by hand: a new option is checked against the help, the usage and the
    // manual page only once it is added here.
    for (const std::string option :
         {"--show-panel", "--toggle-panel", "--paste-next", "--count", "--render-screenshots", "--language", "--help",
          "--version"}) {
        SCOPED_TRACE(option);
        // The extra "out" serves as the folder for --render-screenshots. Other options may well
        // reject it, and that is accepted: the only error that counts here is one that says the
        // option itself is unknown.
        const Command parsed = parse({option, "out"});
        if (const auto* error = std::get_if<UsageError>(&parsed)) {
            EXPECT_FALSE(error->message.starts_with("unknown option")) << error->message;
        }
        EXPECT_NE(text.find(option), std::string::npos);
        EXPECT_NE(usage().find(option), std::string::npos);
        // roff writes a minus sign as \-.
        std::string roff;
        // For example, --show-panel is looked for in the page as \-\-show\-panel, with the inner
        // minus sign escaped too.
        for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(page.find(roff), std::string::npos);
    }
    // Walks the help line by line, counting bytes without the newline: 79 pass and 80 fail. It
    // relies on the help ending in a newline, so that the last step lands exactly on text.size()
    // and ends the loop.
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        const std::size_t lineEnd = text.find('\n', lineStart);
        EXPECT_LT(lineEnd - lineStart, 80u) << "a line as wide as a terminal: " << text.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
    }
    EXPECT_EQ(describe(UsageError{"unknown option '-x'"}),
              "vellumor: unknown option '-x'\n" + usage() + "Try 'vellumor --help' for more information.\n");
}

// The built program, started beside a stand-in for a running copy: the lock and socket
// of the single-instance check, held by this test, count what later starts ask.
class CommandLineProgramTest : public ::testing::Test {
protected:
    // Makes this test process the running copy before any program is started, then prepares an
    // environment that leads the started programs to it. A failed assertion here keeps the test
    // body from running.
    void SetUp() override {
        ASSERT_TRUE(scratch.isValid());
        const QString runtime = scratch.filePath("runtime");
        QDir().mkpath(runtime + "/vellumor");
        // The runtime folder must belong to its user alone, as the XDG rules ask, and mkpath
        // leaves the permissions to the umask. They are narrowed before the lock and socket are
        // made inside.
        for (const QString& folder : {runtime, runtime + "/vellumor"})
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        running = std::make_unique<platform::SingleInstance>((runtime + "/vellumor").toStdString(),
                                                             "app.vellumor.Vellumor");
        // The handlers are set before acquire, so that no request can arrive while there is
        // nothing to count it.
        running->setOnReopen([this] { ++reopened; });
        running->setOnToggle([this] { ++toggled; });
        running->setOnPasteNext([this] { ++pastedNext; });
        // Reads held at the moment of the request, so a test changes the answer by assigning held,
        // without setting a new handler.
        running->setOnCount([this] { return held; });
        ASSERT_TRUE(running->acquire());

        // Starts from the real environment and then points the runtime, data and config folders
        // into scratch and the clipboard to a name of its own, so that a run does not touch the
        // user's own Vellumor.
        environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime);
        environment.insert("VELLUMOR_DATA_DIR", scratch.filePath("data"));
        environment.insert("XDG_CONFIG_HOME", scratch.filePath("config"));
        environment.insert("VELLUMOR_PASTEBOARD", "command-line-test");
    }

    QTemporaryDir scratch;
    std::unique_ptr<platform::SingleInstance> running;
    int reopened = 0, toggled = 0, pastedNext = 0;
    std::size_t held = 0;
    QProcessEnvironment environment;
};

TEST_F(CommandLineProgramTest, HelpVersionAndMistakesAnswerWithoutADisplayOrTheRunningCopy) {
    struct Case {
        QStringList arguments;
        int exitCode;
        std::string output, errors;
    };
    // Answers that were asked for go to standard output with exit code 0; mistakes go to standard
    // error with 2. The row with -h and --toggle-panel matters most for the counters below, as the
    // toggle alone would reach the running copy.
    const Case cases[] = {
        {{"--help"}, 0, help(), ""},
        {{"-h", "--toggle-panel"}, 0, help(), ""},
        {{"--version"}, 0, "Vellumor " VELLUMOR_VERSION " (" VELLUMOR_BUILD ")\n", ""},
        {{"--no-such-option"}, 2, "", describe(UsageError{"unknown option '--no-such-option'"})},
        {{"--show-panel", "extra"}, 2, "", describe(UsageError{"unexpected argument 'extra'"})},
    };
    // With no display of any kind, since these answers need none; and with one, where a
    // start that is not read first goes on to the running copy.
    QProcessEnvironment bare = environment;
    // All three have to go, since the test run itself may have been started with any of them set.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) bare.remove(name);
    QProcessEnvironment offscreen = environment;
    offscreen.insert("QT_QPA_PLATFORM", "offscreen");
    for (const QProcessEnvironment& where : {bare, offscreen}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + (where.contains("QT_QPA_PLATFORM") ? " offscreen" : ""));
            QProcess program;
            program.setProcessEnvironment(where);
            program.start(VELLUMOR_PROGRAM, c.arguments);
            ASSERT_TRUE(program.waitForFinished(20000));
            // Checked along with the exit code because QProcess gives a meaningful exit code only
            // after a normal exit.
            EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(program.exitCode(), c.exitCode);
            EXPECT_EQ(program.readAllStandardOutput().toStdString(), c.output);
            EXPECT_EQ(program.readAllStandardError().toStdString(), c.errors);
        }
    }
    // A request is counted only some time after it was sent, so zeros read right after the last
    // exit would prove little. The pause gives a late one time to show up.
    testing::settle(300ms);
    EXPECT_EQ(reopened, 0) << "the running copy was asked to show its panel";
    EXPECT_EQ(toggled, 0);
    EXPECT_EQ(pastedNext, 0);
}

// The same stand-in does hear the starts that are meant for it, each as what it asked.
TEST_F(CommandLineProgramTest, ShowTogglePanelAndPasteNextReachTheRunningCopy) {
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // --paste-next comes twice to show that each start is counted by itself, which is why two are
    // expected below.
    for (const char* argument : {"--show-panel", "--toggle-panel", "--paste-next", "--paste-next"}) {
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(VELLUMOR_PROGRAM, {argument});
        ASSERT_TRUE(program.waitForFinished(20000));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    }
    // The programs may have ended before their requests are handled, so the counts are waited for.
    // They are exact: a toggle taken for a show would leave reopened at 2 and toggled at 0, and
    // the wait would fail.
    EXPECT_TRUE(testing::waitUntil([&] { return reopened == 1 && toggled == 1 && pastedNext == 2; }, 5s))
        << "reopened " << reopened << ", toggled " << toggled << ", pasted next " << pastedNext;
}

// --count prints the running copy's answer at once, with no display needed, and shows no panel.
TEST_F(CommandLineProgramTest, CountPrintsWhatTheRunningCopyHolds) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    // Zero must be printed as a plain 0 with success, not taken for a missing copy. The large
    // number must come out whole and ungrouped, as 123456.
    for (const std::size_t count : {std::size_t{0}, std::size_t{123456}}) {
        held = count;
        QProcess program;
        program.setProcessEnvironment(environment);
        // The wait after this start must keep the event loop going. With waitForFinished, as in
        // the other tests, the program would wait for an answer that this blocked thread could not
        // give.
        program.start(VELLUMOR_PROGRAM, {"--count"});
        // The running copy answers from this test's event loop.
        ASSERT_TRUE(testing::waitUntil([&] { return program.state() == QProcess::NotRunning; }, 20s));
        EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), std::to_string(count) + "\n");
    }
    EXPECT_EQ(reopened, 0);
    EXPECT_EQ(toggled, 0);
}

// With no copy running, --count says so and fails, and does not become the running copy
// itself: no lock is taken and no socket is left, even where a display would let it start.
TEST_F(CommandLineProgramTest, CountWithoutARunningCopyFailsAndStartsNone) {
    // Gives up the lock and the socket, so that from here on no copy is running.
    running.reset();
    const QString folder = scratch.filePath("runtime/vellumor");
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    // Nothing there; then a file where the socket of a copy that died was.
    for (const bool leftBehind : {false, true}) {
        SCOPED_TRACE(leftBehind ? "a socket file left behind" : "no socket");
        if (leftBehind) {
            // Opening for writing creates an empty plain file. On Linux, connecting to it is
            // refused just as it is for a socket nobody listens on, so it can play the part of one
            // left by a dead copy.
            QFile stale(folder + "/app.vellumor.Vellumor.socket");
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        }
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(VELLUMOR_PROGRAM, {"--count"});
        ASSERT_TRUE(program.waitForFinished(20000));
        // 1 means that no copy answered, as opposed to 2 for a mistake in the arguments.
        EXPECT_EQ(program.exitCode(), 1);
        EXPECT_EQ(program.readAllStandardOutput().toStdString(), "");
        EXPECT_EQ(program.readAllStandardError().toStdString(), noRunningCopy());
        // Taking the lock succeeds only if nobody holds it, so a copy started by --count and still
        // running would show here. The temporary object ends with the check, which frees the lock
        // for the next round.
        EXPECT_TRUE(platform::SingleInstance(folder.toStdString(), "app.vellumor.Vellumor").acquire())
            << "--count took the lock of a running copy";
    }
}

// The commands that ask the running copy say when none runs, a socket left behind by
// one that died included, and start none.
TEST_F(CommandLineProgramTest, CommandsWithoutARunningCopyFailAndStartNone) {
    running.reset();
    const QString folder = scratch.filePath("runtime/vellumor");
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    struct Case {
        QStringList arguments;
        std::string output, errors;
    };
    // Only status also writes to standard output, because "running: no" is itself the answer asked
    // for. It still exits with 1 like the others.
    const Case cases[] = {
        {{"status"}, "running: no\n", "vellumor status: Vellumor is not running\n"},
        {{"list"}, "", "vellumor list: Vellumor is not running\n"},
        {{"get", "06856E0B-F8C3-44C1-868A-C7AC6792E31A"}, "", "vellumor get: Vellumor is not running\n"},
        {{"pause"}, "", "vellumor pause: Vellumor is not running\n"},
    };
    for (const bool leftBehind : {false, true}) {
        if (leftBehind) {
            // These commands have a socket of their own, ending in .commands, apart from the
            // .socket file that --count meets. The file is made once and stays for all the cases
            // of the second round.
            QFile stale(folder + "/app.vellumor.Vellumor.commands");
            ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(c.arguments.join(' ').toStdString() + (leftBehind ? ", a socket file left behind" : ""));
            QProcess program;
            program.setProcessEnvironment(environment);
            program.start(VELLUMOR_PROGRAM, c.arguments);
            ASSERT_TRUE(program.waitForFinished(20000));
            EXPECT_EQ(program.exitCode(), 1);
            EXPECT_EQ(program.readAllStandardOutput().toStdString(), c.output);
            EXPECT_EQ(program.readAllStandardError().toStdString(), c.errors);
        }
    }
    // Checked once after both rounds: a copy left running by any of these starts would still hold
    // the lock.
    EXPECT_TRUE(platform::SingleInstance(folder.toStdString(), "app.vellumor.Vellumor").acquire())
        << "a command took the lock of a running copy";
}

}  // namespace
}  // namespace vellumor
