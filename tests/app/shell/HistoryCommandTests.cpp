// The subcommands' arguments: what each asks the running copy, and the help and usage of
// each, which the manual page must keep up with.
#include "app/shell/HistoryCommand.h"

#include <gtest/gtest.h>

#include <QFile>

namespace vellumor {
namespace {

using namespace HistoryCommand;
using CommandProtocol::Command;
using CommandProtocol::Format;
using CommandProtocol::Request;

// Every field but the command keeps its default, so an expected request spells out only what its
// arguments should change.
Request request(Command command) {
    Request made;
    made.command = command;
    return made;
}

// The flags sit beside the request because the id or content is still to be read when parsing
// ends: plain `get` expects no ids and idFromInput true, plain `add` expects contentFromInput
// true.
Parsed asked(Request made, bool idFromInput = false, bool contentFromInput = false) {
    return Ask{std::move(made), idFromInput, contentFromInput};
}

// The subcommand is kept apart from the message; describe() joins them later, as in "vellumor
// delete: no id given".
Parsed mistake(std::string command, std::string message) {
    return Mistake{std::move(command), CommandLine::UsageError{std::move(message)}};
}

// Gives a failed comparison one readable line. It leaves things out, since a help text is cut to
// 30 characters, so it can't replace comparing the values themselves. What is neither Help nor
// Mistake is taken as an Ask; a further alternative in Parsed needs a branch here, or std::get
// throws.
std::string describeParsed(const Parsed& parsed) {
    if (const auto* help = std::get_if<Help>(&parsed)) return "help of " + help->text.substr(0, 30);
    if (const auto* error = std::get_if<Mistake>(&parsed)) return "mistake in " + error->command + ": " + error->error.message;
    const Ask& ask = std::get<Ask>(parsed);
    const Request& r = ask.request;
    std::string out = "command " + std::to_string(int(r.command)) + " format " + std::to_string(int(r.format));
    out += r.kind ? " kind " + std::string(rawValue(*r.kind)) : "";
    out += r.pinnedOnly ? " pinned" : "";
    // The quotes keep an empty value visible: a plain `list` prints search '' type ''.
    out += " search '" + r.search + "' type '" + r.type + "'";
    out += r.limit ? " limit " + std::to_string(*r.limit) : "";
    for (const std::string& id : r.ids) out += " id '" + id + "'";
    out += ask.idFromInput ? " id from input" : "";
    out += ask.contentFromInput ? " content from input" : "";
    return out;
}

TEST(HistoryCommandTest, ReadsWhatEachSubcommandAsks) {
    const std::string id = "06856E0B-F8C3-44C1-868A-C7AC6792E31A";
    // The search text starts with a dash to show that the word after an option is taken as its
    // value even when it looks like an option.
    Request everything = request(Command::list);
    everything.kind = ClipKind::link;
    everything.pinnedOnly = true;
    everything.search = "-dash first";
    everything.limit = 5;
    everything.format = Format::json;
    // The value holds an equals sign: `--search=a=b` is split at the first one only. Its case also
    // gives --null twice, which is no conflict, unlike --json with --null.
    Request nulls = request(Command::list);
    nulls.format = Format::null;
    nulls.search = "a=b";
    Request getOne = request(Command::get);
    getOne.ids = {id};
    getOne.type = "text/html";
    Request copyOne = request(Command::copy);
    copyOne.ids = {id};
    Request addPicture = request(Command::add);
    addPicture.type = "image/png";
    // After `--` a word with a leading dash is an id. Parsing takes it as given, though it doesn't
    // have the form of the other id.
    Request deleteTwo = request(Command::remove);
    deleteTwo.ids = {id, "-not-an-option"};
    Request pinOne = request(Command::pin);
    pinOne.ids = {id};

    struct Case {
        std::vector<std::string> arguments;
        Parsed expected;
    };
    // Arguments are read from left to right and the first help or mistake ends the reading:
    // `--kind nope -h` reports the bad kind, `-h --kind nope` gives the help. Without an id, get
    // and paste turn to the input, while delete and unpin refuse.
    const Case cases[] = {
        {{"list"}, asked(request(Command::list))},
        {{"list", "--kind", "link", "--pinned", "--search", "-dash first", "--limit=5", "--json"}, asked(everything)},
        {{"list", "--null", "--search=a=b", "--null"}, asked(nulls)},
        {{"get", id, "--type", "text/html"}, asked(getOne)},
        // A whole line of `list` as the argument names its entry.
        {{"get", "--type=text/html", id + "\tsome preview"}, asked(getOne)},
        {{"get"}, asked(request(Command::get), true)},
        {{"copy", id}, asked(copyOne)},
        {{"paste"}, asked(request(Command::paste), true)},
        {{"add"}, asked(request(Command::add), false, true)},
        {{"add", "--type", "image/png"}, asked(addPicture, false, true)},
        {{"delete", id, "--", "-not-an-option"}, asked(deleteTwo)},
        {{"pin", id}, asked(pinOne)},
        {{"clear"}, asked(request(Command::clear))},
        {{"pause"}, asked(request(Command::pause))},
        {{"resume"}, asked(request(Command::resume))},
        {{"status"}, asked(request(Command::status))},
        {{"status", "--help"}, Help{help("status")}},
        {{"list", "--kind", "nope", "-h"}, mistake("list", "option '--kind' takes text, link, image or file, not 'nope'")},
        {{"list", "-h", "--kind", "nope"}, Help{help("list")}},

        {{"list", "extra"}, mistake("list", "unexpected argument 'extra'")},
        {{"list", "--json", "--null"}, mistake("list", "--json and --null cannot be combined")},
        {{"list", "--limit", "ten"}, mistake("list", "option '--limit' takes a number, not 'ten'")},
        {{"list", "--limit", "-1"}, mistake("list", "option '--limit' takes a number, not '-1'")},
        {{"list", "--search"}, mistake("list", "option '--search' needs a value")},
        {{"list", "--pinned=yes"}, mistake("list", "option '--pinned' takes no value")},
        {{"list", "--type", "text/plain"}, mistake("list", "unknown option '--type'")},
        {{"get", id, id}, mistake("get", "takes one id")},
        {{"copy", "--json"}, mistake("copy", "unknown option '--json'")},
        {{"delete"}, mistake("delete", "no id given")},
        {{"unpin"}, mistake("unpin", "no id given")},
        {{"clear", "--all"}, mistake("clear", "unknown option '--all'")},
        {{"pause", id}, mistake("pause", "unexpected argument '" + id + "'")},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& argument : c.arguments) joined += argument + " ";
        // The descriptions come first for a legible failure; the comparison below also catches
        // what they drop, such as a difference late in a help text.
        EXPECT_EQ(describeParsed(parse(c.arguments)), describeParsed(c.expected)) << joined;
        EXPECT_EQ(parse(c.arguments), c.expected) << joined;
    }
}

TEST(HistoryCommandTest, KindsAreNamedAsTheHistoryNamesThem) {
    // Walking allClipKinds brings a newly added kind under this test without an edit here.
    for (const ClipKind kind : allClipKinds) {
        const Parsed parsed = parse({"list", "--kind", std::string(rawValue(kind))});
        // Has to stop the test on a refused kind, because std::get on the next line would throw.
        ASSERT_TRUE(std::holds_alternative<Ask>(parsed)) << rawValue(kind);
        EXPECT_EQ(std::get<Ask>(parsed).request.kind, kind);
    }
}

TEST(HistoryCommandTest, EverySubcommandHasAHelpThatFitsATerminalAndIsInTheManual) {
    // This is the page's source, not its rendered text, so the searches below look for roff
    // markup.
    QFile manual(VELLUMOR_MANUAL_PAGE);
    ASSERT_TRUE(manual.open(QIODevice::ReadOnly));
    const std::string page = manual.readAll().toStdString();
    // Writes a text as the page's source has it, each hyphen escaped: "--kind" becomes "\-\-kind".
    // A search for the plain form would miss it.
    const auto roff = [](std::string_view text) {
        std::string out;
        for (char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
        return out;
    };
    const std::string all = CommandLine::help();
    // Written out by hand: a new subcommand has to be added here to have its help and manual entry
    // checked.
    for (const char* command : {"list", "get", "copy", "paste", "add", "delete", "pin", "unpin", "clear", "pause",
                                "resume", "status"}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(isCommand(command));
        const std::string text = help(command);
        EXPECT_TRUE(text.starts_with(usage(command)));
        // The spaces on both sides make it match a whole name in the indented list: "  pin " isn't
        // found in "  unpin ".
        EXPECT_NE(all.find(std::string("  ") + command + " "), std::string::npos) << "named in vellumor --help";
        // The page may set a name in bold with the .B macro or with an inline font change; either
        // counts.
        const bool described = page.find(std::string(".B ") + command) != std::string::npos ||
                               page.find(std::string("\\fB") + command) != std::string::npos;
        EXPECT_TRUE(described) << "named in the manual's list of commands";
        std::size_t start = 0;
        // Measures each line without its newline, in bytes, so 79 is the longest allowed. Every
        // line of a help ends in a newline, the last one included.
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            EXPECT_LT(end - start, 80u) << text.substr(start, end - start);
            start = end + 1;
        }
    }
    for (const char* option : {"--kind", "--pinned", "--search", "--limit", "--json", "--null", "--type"})
        EXPECT_NE(page.find(roff(option)), std::string::npos) << option;
    EXPECT_FALSE(isCommand("--count"));
    EXPECT_FALSE(isCommand("lsit"));
    // Pins the whole message, final newline included: the mistake, the usage of that subcommand,
    // then where to read more.
    EXPECT_EQ(describe(Mistake{"delete", {"no id given"}}),
              "vellumor delete: no id given\nUsage: vellumor delete ID...\n"
              "Try 'vellumor delete --help' for more information.\n");
}

}  // namespace
}  // namespace vellumor
