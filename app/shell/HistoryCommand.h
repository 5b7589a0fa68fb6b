// The subcommands that reach the history of the running copy (`vellumor list`, `get`,
// `copy`...): what their arguments ask for, and the help of each. Read before anything
// starts; answered by the running copy, never by a second reader of its files.
#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/model/CommandProtocol.h"
#include "app/shell/CommandLine.h"

namespace vellumor::HistoryCommand {

// Whether the first argument names one of the subcommands.
bool isCommand(std::string_view name);

// A request to send. `idFromInput`: no id was given, so it is the first line of
// standard input (a line of `list`); `contentFromInput`: standard input is the content.
struct Ask {
    CommandProtocol::Request request;
    bool idFromInput = false;
    bool contentFromInput = false;
    bool operator==(const Ask&) const = default;
};
struct Help {
    std::string text;
    bool operator==(const Help&) const = default;
};
// A usage mistake, and the subcommand it was made in.
struct Mistake {
    std::string command;
    CommandLine::UsageError error;
    bool operator==(const Mistake&) const = default;
};
using Parsed = std::variant<Ask, Help, Mistake>;

// `arguments` begins with the subcommand's name.
Parsed parse(const std::vector<std::string>& arguments);

// The synopsis of one subcommand, and its help.
std::string usage(std::string_view command);
std::string help(std::string_view command);
// For standard error: "vellumor: message", the synopsis and where the help is.
std::string describe(const Mistake& mistake);
// One line per subcommand, for `vellumor --help`.
std::string summary();

}  // namespace vellumor::HistoryCommand
