/*
 * Turns the argument list into one Command value and builds the texts that go with it; nothing
 * here prints or exits, so the caller acts on the result. parse walks the arguments once, noting
 * in local variables what was asked, and leaves early for help, version or a mistake. Conflicts
 * between different options are mostly judged after the walk, so their order on the command line
 * does not matter there. The text functions share usage(), which both help() and describe() embed,
 * and no state is kept between calls.
 */
#include "app/shell/CommandLine.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "app/shell/HistoryCommand.h"

namespace vellumor::CommandLine {
namespace {

// Options every Qt program takes, which QApplication removes from the arguments itself
// (a session manager restarts a program with -session, for instance).
struct QtOption {
    // Compared with the whole argument, single dash included, so "-style=x" does not match
    // "-style".
    std::string_view name;
    // When true, parse also steps over the following argument, which would otherwise be refused as
    // unexpected: in "-style fusion" the word "fusion" belongs to the option.
    bool takesValue;
};
// The array's size is deduced from the entries, which is why each one spells out its type; a new
// option needs only a new entry.
constexpr std::array qtOptions{
    QtOption{"-platform", true},      QtOption{"-platformpluginpath", true}, QtOption{"-platformtheme", true},
    QtOption{"-plugin", true},        QtOption{"-qwindowgeometry", true},    QtOption{"-qwindowicon", true},
    QtOption{"-qwindowtitle", true},  QtOption{"-session", true},            QtOption{"-style", true},
    QtOption{"-stylesheet", true},    QtOption{"-display", true},            QtOption{"-name", true},
    QtOption{"-reverse", false},
};

std::optional<QtOption> qtOption(std::string_view argument) {
    const auto found = std::find_if(qtOptions.begin(), qtOptions.end(),
                                    [&](const QtOption& option) { return option.name == argument; });
    if (found == qtOptions.end()) return std::nullopt;
    return *found;
}

std::string quoted(std::string_view text) {
    // Built by appending: g++ 12 warns falsely (-Wrestrict) about "'" + std::string.
    std::string out;
    out.reserve(text.size() + 2);
    out.append(1, '\'').append(text).append(1, '\'');
    return out;
}

}  // namespace

Command parse(const std::vector<std::string>& arguments) {
    PanelRequest panel = PanelRequest::none;
    bool screenshots = false;
    bool count = false;
    bool pasteNext = false;
    std::optional<std::string> folder;
    std::optional<AppLanguage> language;
    bool endOfOptions = false;

    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string_view argument = arguments[at];
        // The empty test must come before front(), which is undefined on an empty view. No plain
        // words are accepted at all, so "--" can only be the last argument: whatever follows it,
        // even a second "--", ends here.
        if (endOfOptions || argument.empty() || argument == "-" || argument.front() != '-')
            return UsageError{"unexpected argument " + quoted(argument)};
        if (argument == "--") {
            endOfOptions = true;
            continue;
        }
        // "--name=value" is the same as "--name value".
        const auto equals = argument.starts_with("--") ? argument.find('=') : std::string_view::npos;
        // Without an equals sign the position is npos and substr gives the whole argument.
        // "--language=nl" splits into "--language" and "nl"; "--language=" has an attached value
        // that is empty, which is not the same as having none.
        const std::string_view name = argument.substr(0, equals);
        const std::optional<std::string_view> attached =
            equals == std::string_view::npos ? std::nullopt : std::optional(argument.substr(equals + 1));
        // A value of its own comes next, unless the next argument is an option: the value
        // was forgotten.
        const auto value = [&]() -> std::optional<std::string_view> {
            if (attached) return attached;
            // Taking the next argument advances the loop's own index, so an option must call this
            // at most once. A value that begins with a dash can only be given attached, as in
            // "--render-screenshots=-out".
            if (at + 1 < arguments.size() && !arguments[at + 1].starts_with('-')) return arguments[++at];
            return std::nullopt;
        };
        const bool isFlag = name == "--help" || name == "--version" || name == "--show-panel" ||
                            name == "--toggle-panel" || name == "--paste-next" || name == "--count";
        if (isFlag && attached) return UsageError{"option " + quoted(name) + " takes no value"};

        if (name == "--help" || name == "-h") return ShowHelp{};
        if (name == "--version") return ShowVersion{};
        if (name == "--show-panel" || name == "--toggle-panel") {
            const PanelRequest asked = name == "--show-panel" ? PanelRequest::show : PanelRequest::toggle;
            // Repeating the same panel option is accepted; only asking for both is a mistake.
            if (panel != PanelRequest::none && panel != asked)
                return UsageError{"--show-panel and --toggle-panel cannot be combined"};
            panel = asked;
            continue;
        }
        if (name == "--count") {
            count = true;
            continue;
        }
        if (name == "--paste-next") {
            pasteNext = true;
            continue;
        }
        if (name == "--render-screenshots") {
            screenshots = true;
            const auto given = value();
            // A missing or empty folder is no mistake here: the request is still made, with the
            // folder left as it was, unset unless an earlier use of the option named one.
            if (given && !given->empty()) folder = std::string(*given);
            continue;
        }
        if (name == "--language") {
            const auto given = value();
            // An optional without a value compares unequal to any text, so testing for a missing
            // value can wait until after both languages. When the option is repeated, the last
            // language counts.
            if (given == "en") language = AppLanguage::en;
            else if (given == "nl") language = AppLanguage::nl;
            else if (!given) return UsageError{"option '--language' needs en or nl"};
            else return UsageError{"option '--language' takes en or nl, not " + quoted(*given)};
            continue;
        }
        if (const auto option = qtOption(argument)) {
            // Calling value() is what skips the option's value, so the call is needed even though
            // its result is only tested for presence.
            if (option->takesValue && !value()) return UsageError{"option " + quoted(argument) + " needs a value"};
            continue;
        }
        return UsageError{"unknown option " + quoted(name)};
    }

    // One request reaches the running copy per start.
    if (pasteNext && (count || screenshots || panel != PanelRequest::none))
        return UsageError{"--paste-next cannot be combined with other options"};
    // Paste next is already ruled out by the check above, so it is not tested again; the order of
    // these checks decides which message a start with several conflicts gets.
    if (count && (screenshots || panel != PanelRequest::none))
        return UsageError{"--count cannot be combined with --show-panel, --toggle-panel or --render-screenshots"};
    if (screenshots) {
        if (panel != PanelRequest::none)
            return UsageError{"--render-screenshots cannot be combined with --show-panel or --toggle-panel"};
        return RenderScreenshots{folder, language.value_or(AppLanguage::en)};
    }
    // Reached only when no screenshots were asked for, where the language would otherwise be
    // dropped silently.
    if (language) return UsageError{"option '--language' goes with --render-screenshots"};
    if (count) return AskCount{};
    // No arguments at all, or only Qt's own, end here with the defaults: no panel request and no
    // paste.
    return Run{panel, pasteNext};
}

std::string usage() {
    return "Usage: vellumor [--show-panel | --toggle-panel | --paste-next]\n"
           "       vellumor --count\n"
           "       vellumor COMMAND [ARGUMENTS]\n"
           "       vellumor --render-screenshots DIR [--language en|nl]\n"
           "       vellumor --help | --version\n";
}

std::string help() {
    // The option list is written by hand and not derived from parse, so a new option needs its
    // line here and, where it fits, in usage().
    return usage() +
           "\n"
           "Vellumor keeps a history of the texts, links, pictures and files you copy\n"
           "and opens it in a search panel with a keyboard shortcut (Super+Shift+V\n"
           "unless you chose another). It runs in the background with an icon in the\n"
           "tray; starting it again while it runs shows the panel of the running copy.\n"
           "\n"
           "Options:\n"
           "  --show-panel              show the panel, of the running copy or once\n"
           "                            started\n"
           "  --toggle-panel            show the panel, or hide it when it is open; bind\n"
           "                            this to a key where the desktop lets no\n"
           "                            application add a shortcut of its own\n"
           "  --paste-next              paste the next entry of the running copy's\n"
           "                            paste queue into the window in front, as the\n"
           "                            Paste next shortcut does; bind it like\n"
           "                            --toggle-panel\n"
           "  --count                   print how many entries the running copy holds\n"
           "                            and exit; starts no copy when none runs\n"
           "  --render-screenshots DIR  write the pictures of the documentation into DIR\n"
           "                            and exit; needs no display and never reads your\n"
           "                            history\n"
           "  --language en|nl          the language of those pictures (default: en)\n"
           "  -h, --help                print this help and exit\n"
           "  --version                 print the version and exit\n"
           "\n"
           "Commands, answered by the running copy (vellumor COMMAND --help tells more):\n" +
           HistoryCommand::summary() +
           "\n"
           "The history and settings are kept in $VELLUMOR_DATA_DIR when it is set, else\n"
           "in $XDG_DATA_HOME/Vellumor (~/.local/share/Vellumor). More in vellumor(1).\n";
}

std::string versionLine(const std::string& version) { return "Vellumor " + version + "\n"; }

std::string describe(const UsageError& error) {
    // The message carries no line end of its own, while usage() ends with one, so the closing hint
    // starts on a fresh line.
    return "vellumor: " + error.message + "\n" + usage() + "Try 'vellumor --help' for more information.\n";
}

std::string countLine(std::size_t count) { return std::to_string(count) + "\n"; }

std::string noRunningCopy() { return "vellumor: no running copy to ask; Vellumor is not running\n"; }

std::string noAnswer() { return "vellumor: the running copy did not answer\n"; }

}  // namespace vellumor::CommandLine
