/*
 * Reads a subcommand's arguments into a request, a help text or a usage mistake, and writes the
 * texts that explain the subcommands. A single table drives both: parse() takes from a row which
 * options and ids are allowed, while usage(), help() and summary() print from the same row.
 * Nothing here sends the request or reads standard input; parse() sets flags in Ask that tell the
 * caller what to read. A new option needs more than its row, since takesValue() and apply() know
 * options by name.
 */
#include "app/shell/HistoryCommand.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace vellumor::HistoryCommand {
namespace {

using CommandProtocol::Command;
using CommandProtocol::Format;
using CommandLine::UsageError;

// How parse() treats plain arguments: with none, the first is a mistake; with oneOrInput, a second
// is a mistake and having none sets idFromInput; with many, at least one is needed.
enum class Ids { none, oneOrInput, many };

// One row of the table. The views point at string literals, so they stay valid for the whole run.
// Options are written with their dashes, as parse() compares them.
struct Spec {
    std::string_view name;
    Command command;
    Ids ids;
    std::vector<std::string_view> options;
    std::string_view synopsis;  // after "vellumor NAME"
    std::string_view summary;   // for `vellumor --help`
    std::string_view details;   // the rest of its own help
};

// Built at the first call and not changed after, so the pointers specFor() gives stay valid. The
// order of the rows is the order summary() prints. An option added to a row alone would be
// accepted as one without a value and then have no effect.
const std::vector<Spec>& specs() {
    static const std::vector<Spec> table{
        {"list", Command::list, Ids::none, {"--kind", "--pinned", "--search", "--limit", "--json", "--null"},
         "[--kind text|link|image|file] [--pinned] [--search WORDS]\n"
         "                     [--limit N] [--json | --null]",
         "print the history, newest first",
         "Prints one line per entry, in the panel's order: its id, a tab and a preview\n"
         "of its content on one line (tabs, line breaks and backslashes shown as \\t,\n"
         "\\n and \\\\). A whole line can be given back to get, copy or paste.\n"
         "\n"
         "Options:\n"
         "  --kind KIND     only entries of that kind: text, link, image or file\n"
         "  --pinned        only pinned entries\n"
         "  --search WORDS  only entries that match, best first, as the panel ranks\n"
         "  --limit N       at most N entries\n"
         "  --json          one JSON object per line instead: id, kind, pinned,\n"
         "                  source, sourceID, createdAt, copiedAt, text, files, image\n"
         "                  (width, height, bytes) and recognizedText\n"
         "  --null          end each line with a NUL byte instead of a line feed\n"},
        {"get", Command::get, Ids::oneOrInput, {"--type"}, "[ID] [--type MIME]",
         "print an entry's content exactly",
         "Writes the entry's content to standard output byte for byte: a text as it\n"
         "was copied, a picture as PNG, files as a text/uri-list. Without ID, the\n"
         "first line of standard input names the entry (a line of list will do).\n"
         "\n"
         "Options:\n"
         "  --type MIME  another form of the entry: text/plain, text/html or text/rtf\n"
         "               where it was copied with them, text/uri-list for a link,\n"
         "               text/plain for the paths of files, one per line\n"},
        {"copy", Command::copy, Ids::oneOrInput, {}, "[ID]", "put an entry back on the clipboard",
         "Puts the entry back on the clipboard and at the top of the history, as\n"
         "picking it in the panel does. Without ID, the first line of standard input\n"
         "names the entry.\n"},
        {"paste", Command::paste, Ids::oneOrInput, {}, "[ID]", "copy an entry and paste it into the window in front",
         "Does what copy does, then types the paste shortcut into the window in front\n"
         "where the desktop lets Vellumor type; elsewhere the entry is left on the\n"
         "clipboard to paste by hand.\n"},
        {"add", Command::add, Ids::none, {"--type"}, "[--type MIME]", "record standard input as a new entry",
         "Records standard input as a copy made from the command line, under the\n"
         "same rules and limits as any copy: nothing while recording is paused, at\n"
         "most 2 MiB of UTF-8 text or a 40 MiB picture. Prints the new entry's id\n"
         "for a text.\n"
         "\n"
         "Options:\n"
         "  --type MIME  text/plain (the default) or image/png\n"},
        {"delete", Command::remove, Ids::many, {}, "ID...", "delete entries",
         "Deletes the entries, pinned or not, with their stored files.\n"},
        {"pin", Command::pin, Ids::many, {}, "ID...", "pin entries", "Pins the entries: Clear History keeps them.\n"},
        {"unpin", Command::unpin, Ids::many, {}, "ID...", "unpin entries", "Unpins the entries.\n"},
        {"clear", Command::clear, Ids::none, {}, "", "delete every entry that is not pinned",
         "Deletes every entry that is not pinned, as Clear History in the menu does.\n"},
        {"pause", Command::pause, Ids::none, {}, "", "stop recording copies",
         "Stops recording copies until resume, as Pause in the menu does.\n"},
        {"resume", Command::resume, Ids::none, {}, "", "record copies again", "Records copies again after pause.\n"},
        {"status", Command::status, Ids::none, {}, "", "tell whether Vellumor runs, and more",
         "Prints whether Vellumor runs and is paused, how many entries it holds and\n"
         "where its data folder is; prints 'running: no' and exits with 1 when no\n"
         "copy runs.\n"},
    };
    return table;
}

// The name must match exactly, case included. Null means that no row has it, which is also the
// answer for an empty name.
const Spec* specFor(std::string_view name) {
    const auto& table = specs();
    const auto found = std::find_if(table.begin(), table.end(), [&](const Spec& spec) { return spec.name == name; });
    return found == table.end() ? nullptr : &*found;
}

std::string quoted(std::string_view text) {
    std::string out;
    out.append(1, '\'').append(text).append(1, '\'');
    return out;
}

// The kinds' names, in the order of allClipKinds, as the history file writes them; named
// here so that the program's file needs no part of the core to read its commands.
constexpr std::array<std::string_view, allClipKinds.size()> kindNames{"text", "link", "image", "file"};

// Decides whether parse() takes the next argument as the option's value; an option not named here
// is refused when written with "=".
bool takesValue(std::string_view option) {
    return option == "--kind" || option == "--search" || option == "--limit" || option == "--type";
}

// Applies one option with its value to the request; a message when the value is wrong.
std::optional<std::string> apply(CommandProtocol::Request& request, std::string_view option, std::string_view value) {
    // Options that take a value overwrite on repetition: "--limit 5 --limit 9" leaves 9.
    if (option == "--pinned") request.pinnedOnly = true;
    else if (option == "--json" || option == "--null") {
        const Format format = option == "--json" ? Format::json : Format::null;
        // Format::lines counts as not chosen yet. So "--json --json" passes, while "--json --null"
        // is refused in either order.
        if (request.format != Format::lines && request.format != format) return "--json and --null cannot be combined";
        request.format = format;
    } else if (option == "--kind") {
        const auto kind = std::find(kindNames.begin(), kindNames.end(), value);
        if (kind == kindNames.end()) return "option '--kind' takes text, link, image or file, not " + quoted(value);
        // The position in kindNames is used as the position in allClipKinds: "image" is found at 2
        // and gives allClipKinds[2]. A kind added there needs its name at the same place here.
        request.kind = allClipKinds[kind - kindNames.begin()];
    } else if (option == "--search") request.search = value;
    else if (option == "--type") request.type = value;
    else if (option == "--limit") {
        std::uint64_t limit = 0;
        const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), limit);
        // The whole value must be digits: "12x" stops at the x, before the end, and "-5", "+5" or
        // a number too large for 64 bits gives an error. "0" passes and is handed on as it is.
        if (value.empty() || error != std::errc() || end != value.data() + value.size())
            return "option '--limit' takes a number, not " + quoted(value);
        request.limit = limit;
    }
    return std::nullopt;
}

}  // namespace

bool isCommand(std::string_view name) { return specFor(name) != nullptr; }

// Walks the arguments once from left to right and returns at the first mistake or request for
// help: "list --help --bad" gives help, "list --bad --help" a mistake.
Parsed parse(const std::vector<std::string>& arguments) {
    const Spec* spec = arguments.empty() ? nullptr : specFor(arguments.front());
    // Covers both no arguments and an unknown name. The command is left empty, as there is no row
    // to take it from.
    if (!spec) return Mistake{"", UsageError{"no such command"}};
    const std::string name(spec->name);
    const auto mistake = [&](std::string message) { return Mistake{name, UsageError{std::move(message)}}; };
    Ask ask;
    ask.request.command = spec->command;
    bool endOfOptions = false;
    for (std::size_t at = 1; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // Only the first "--" is dropped. After it everything is a plain argument, a second "--"
        // included, which lets an id begin with a dash.
        if (!endOfOptions && argument == "--") {
            endOfOptions = true;
            continue;
        }
        // A lone "-" and an empty argument count as plain arguments too, not as options.
        if (endOfOptions || !argument.starts_with('-') || argument == "-") {
            if (spec->ids == Ids::none) return mistake("unexpected argument " + quoted(argument));
            if (spec->ids == Ids::oneOrInput && !ask.request.ids.empty()) return mistake("takes one id");
            // The argument may be a whole line of list, so the id is taken out of it first.
            ask.request.ids.push_back(CommandProtocol::idIn(argument));
            continue;
        }
        // Comes before the check against the row, since no row lists these two. As the value of
        // another option it is not seen here: "list --search --help" searches for "--help".
        if (argument == "--help" || argument == "-h") return Help{help(name)};
        // Only long options are split, at the first "=": "--limit=5" has it at 7, giving "--limit"
        // and "5", and "--search=a=b" searches for "a=b". Without one, npos makes substr() keep
        // the whole argument.
        const auto equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        const std::string_view option = argument.substr(0, equals);
        // Checked against this subcommand's own options, so "get --json" is unknown although list
        // has it.
        if (std::find(spec->options.begin(), spec->options.end(), option) == spec->options.end())
            return mistake("unknown option " + quoted(option));
        std::string_view value;
        // "--search=" gives an empty value and passes, while "--search" as the last argument is a
        // mistake.
        if (takesValue(option)) {
            // The next argument is the value whatever it looks like: words to search may begin with "-".
            if (equals != std::string_view::npos) value = argument.substr(equals + 1);
            else if (at + 1 < arguments.size()) value = arguments[++at];
            else return mistake("option " + quoted(option) + " needs a value");
        } else if (equals != std::string_view::npos) {
            return mistake("option " + quoted(option) + " takes no value");
        }
        if (auto message = apply(ask.request, option, value)) return mistake(std::move(*message));
    }
    if (spec->ids == Ids::many && ask.request.ids.empty()) return mistake("no id given");
    // At most one of the two flags is set, as add takes no ids; standard input is never asked for
    // both an id and content.
    ask.idFromInput = spec->ids == Ids::oneOrInput && ask.request.ids.empty();
    ask.contentFromInput = spec->command == Command::add;
    return ask;
}

// An unknown command gives an empty text, which describe() relies on for a mistake without a
// command.
std::string usage(std::string_view command) {
    const Spec* spec = specFor(command);
    if (!spec) return {};
    std::string line = "Usage: vellumor " + std::string(spec->name);
    if (!spec->synopsis.empty()) line += " " + std::string(spec->synopsis);
    return line + "\n";
}

// Both usage() and the row's details end with a line feed, so the one added after each makes a
// blank line. Details written without it would run into the exit status.
std::string help(std::string_view command) {
    const Spec* spec = specFor(command);
    if (!spec) return {};
    return usage(command) + "\n" + std::string(spec->details) +
           "\n"
           "Exit status: 0 when done, 1 when the entry is not there or no copy of\n"
           "Vellumor runs, 2 for a mistake in the command.\n";
}

// For "get 4 7" this gives "vellumor get: takes one id", then the usage line, then the hint.
std::string describe(const Mistake& mistake) {
    return "vellumor " + mistake.command + ": " + mistake.error.message + "\n" + usage(mistake.command) + "Try 'vellumor " +
           mistake.command + " --help' for more information.\n";
}

std::string summary() {
    std::string out;
    for (const Spec& spec : specs()) {
        std::string name = "  " + std::string(spec.name);
        // Pads the name so that the summaries line up: "  list" has 6 characters and gets 6
        // spaces. A longer text is cut to 12, so with the two leading spaces a name must stay
        // under 10 letters to keep a gap.
        name.resize(12, ' ');
        out += name + std::string(spec.summary) + "\n";
    }
    return out;
}

}  // namespace vellumor::HistoryCommand
