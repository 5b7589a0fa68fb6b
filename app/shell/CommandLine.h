// What the program was asked to do on its command line, decided before anything starts:
// printing the help or the version must neither need a display nor reach a running copy.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/Strings.h"

namespace vellumor::CommandLine {

// What a start asks of the panel, of its own or of the copy that already runs.
enum class PanelRequest { none, show, toggle };

// Start in the tray, or hand the request to the running copy. Qt's own options stay in
// the arguments for QApplication to take.
struct Run {
    PanelRequest panel = PanelRequest::none;
    // Paste the next entry of the running copy's queue (a fresh copy has none queued).
    bool pasteNext = false;
    bool operator==(const Run&) const = default;
};
// Without a folder the renderer answers with its own usage.
struct RenderScreenshots {
    std::optional<std::string> folder;
    AppLanguage language = AppLanguage::en;
    bool operator==(const RenderScreenshots&) const = default;
};
// Ask the running copy how many entries it holds in memory, print it and exit; never
// starts a copy of its own.
struct AskCount {
    bool operator==(const AskCount&) const = default;
};
struct ShowHelp {
    bool operator==(const ShowHelp&) const = default;
};
struct ShowVersion {
    bool operator==(const ShowVersion&) const = default;
};
// One line that names what is wrong, without the program's name.
struct UsageError {
    std::string message;
    bool operator==(const UsageError&) const = default;
};
using Command = std::variant<Run, RenderScreenshots, AskCount, ShowHelp, ShowVersion, UsageError>;

// The arguments after the program's name, read from left to right: --help and --version
// answer at once, the first mistake ends the reading.
Command parse(const std::vector<std::string>& arguments);

// Exit codes, as command-line programs use them.
inline constexpr int usageExitCode = 2;
inline constexpr int noRunningCopyExitCode = 1;

// The synopsis, for standard error after a usage error.
std::string usage();
// The synopsis, what each option does and where the files are.
std::string help();
// "Vellumor 0.1.0 (1)\n", from the version as the About tab shows it.
std::string versionLine(const std::string& version);
// The message and the synopsis, for standard error.
std::string describe(const UsageError& error);
// What --count prints: the number on a line of its own.
std::string countLine(std::size_t count);
// For standard error when --count finds no copy to ask, or the copy gives no answer.
std::string noRunningCopy();
std::string noAnswer();

}  // namespace vellumor::CommandLine
