/*
 * Translates between hotkeys and sway's bindings, with modifier bits plus an X11 keycode as the
 * common form in which both can be compared. For a configuration, the texts are first cut into
 * complete commands, then the variables are gathered from all of them, and only then is each
 * command expanded, split into words and read as a binding. In the other direction, a hotkey
 * becomes a combination and then the text of a bindcode command. Commands that are not understood
 * as key bindings of the default mode yield nothing.
 */
#include "app/platform/wayland/SwayBindings.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <map>
#include <sstream>
#include <utility>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/UsKeymap.h"

namespace vellumor::platform::SwayBindings {
namespace {

// sway's modifier names, compared ignoring case; the first of each bit is the one we write.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 11> modifierNames{{
    {"Mod4", Modifier::mod4},
    {"Shift", Modifier::shift},
    {"Ctrl", Modifier::ctrl},
    {"Mod1", Modifier::mod1},
    {"Lock", Modifier::lock},
    {"Mod2", Modifier::mod2},
    {"Mod3", Modifier::mod3},
    {"Mod5", Modifier::mod5},
    {"Super", Modifier::mod4},
    {"Control", Modifier::ctrl},
    {"Alt", Modifier::mod1},
}};
// The order here is the order in the written text. Bits that are not listed, such as Lock or Mod2,
// are left out of it.
constexpr std::array<std::uint32_t, 4> writtenModifiers{Modifier::mod4, Modifier::shift, Modifier::ctrl,
                                                        Modifier::mod1};

// The casts matter because std::tolower is undefined for negative values, which a plain char can
// hold for bytes outside ASCII.
bool equalIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::uint32_t> modifierBit(std::string_view name) {
    for (const auto& [modifierName, bit] : modifierNames)
        if (equalIgnoringCase(modifierName, name)) return bit;
    return std::nullopt;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// Words as sway splits a command: on blanks, with quoted words kept whole.
std::vector<std::string> words(std::string_view line) {
    std::vector<std::string> found;
    std::string word;
    char quote = 0;
    // Tells an empty quoted word from no word at all: "" sets it without adding a character, so
    // the empty word is kept. Quotes may also open inside a word, so a"b c"d becomes the one word
    // ab cd.
    bool inWord = false;
    for (char c : line) {
        if (quote) {
            if (c == quote) quote = 0;
            else word.push_back(c);
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (inWord) found.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // starts.
            word.clear();
            inWord = false;
        } else {
            word.push_back(c);
            inWord = true;
        }
    }
    if (inWord) found.push_back(std::move(word));
    return found;
}

// The commands of a configuration text: comments dropped, continued lines joined, and the
// words before an opening brace put in front of each line of the block, as sway does.
std::vector<std::string> commands(std::string_view text) {
    std::vector<std::string> found;
    // The open blocks, outermost first. Their heads are kept with quotes intact, since words()
    // splits the finished command later.
    std::vector<std::string> blocks;
    std::istringstream in{std::string(text)};
    std::string physical, line;
    while (std::getline(in, physical)) {
        std::string_view part = trimmed(physical);
        // Skipped only between commands. Within a continued command an empty line ends it, and a
        // line starting with # is taken as part of it.
        if (line.empty() && (part.empty() || part.front() == '#')) continue;
        if (!part.empty() && part.back() == '\\') {
            // The backslash gives way to a blank, which keeps the last word of this line apart
            // from the first of the next.
            line.append(part.substr(0, part.size() - 1)).push_back(' ');
            continue;
        }
        line.append(part);
        std::string_view command = trimmed(line);
        if (command == "}") {
            // A closing brace without an open block is ignored.
            if (!blocks.empty()) blocks.pop_back();
        } else if (!command.empty() && command.back() == '{') {
            blocks.emplace_back(trimmed(command.substr(0, command.size() - 1)));
        } else if (!command.empty()) {
            // Inside a block opened by mode "resize" {, the line bindsym h exec foo becomes mode
            // "resize" bindsym h exec foo, so bindingOf() can tell the mode from the command
            // alone.
            std::string full;
            for (const auto& block : blocks) full.append(block).push_back(' ');
            found.push_back(full.append(command));
        }
        line.clear();
    }
    return found;
}

using Variables = std::map<std::string, std::string, std::less<>>;

// Replaces each $name by its value, the longest defined name winning, as sway does.
std::string expanded(std::string_view command, const Variables& variables) {
    std::string out;
    for (std::size_t i = 0; i < command.size();) {
        const std::pair<const std::string, std::string>* best = nullptr;
        if (command[i] == '$') {
            for (const auto& variable : variables)
                if (command.substr(i).starts_with(variable.first) &&
                    (!best || variable.first.size() > best->first.size()))
                    best = &variable;
        }
        // With $mod and $mod2 both defined, "$mod2+x" uses $mod2, not $mod followed by a 2. The
        // inserted value is not scanned again, and a $ that starts no defined name is copied as it
        // stands.
        if (best) {
            out.append(best->second);
            i += best->first.size();
        } else {
            out.push_back(command[i++]);
        }
    }
    return out;
}

// Collects the set commands in the order of the texts, so a later definition of a name replaces an
// earlier one. Commands inside a block do not count, because their first word is the head of the
// block.
Variables variablesOf(const std::vector<std::vector<std::string>>& configs) {
    Variables variables;
    for (const auto& config : configs) {
        for (const auto& command : config) {
            auto split = words(command);
            if (split.size() < 3 || split[0] != "set" || !split[1].starts_with('$')) continue;
            // The value is the rest of the line, itself expanded with what is known so far.
            std::string_view rest = command;
            rest.remove_prefix(rest.find(split[1]) + split[1].size());
            variables[split[1]] = expanded(trimmed(rest), variables);
        }
    }
    return variables;
}

// Accepts decimal digits only, over the whole text: "55" gives 55, while "55x", an empty text or a
// value beyond 32 bits gives none.
std::optional<std::uint32_t> number(std::string_view text) {
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The combinations a key of a binding stands for: a key code as written, or every key
// that types the keysym on the US layout (Shift implied where it types it only shifted).
std::vector<Combination> combinationsOf(bool byCode, std::uint32_t modifiers, const std::string& key) {
    if (byCode) {
        auto code = number(key);
        if (!code) return {};
        return {{modifiers, *code}};
    }
    // As sway reads bindsym: names ignoring case, the lower-case keysym preferred.
    const xkb_keysym_t symbol = xkb_keysym_from_name(key.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    std::vector<Combination> found;
    // One keysym can yield several combinations. For Mod4+exclam, the US layout has the sign on
    // the shifted level of keycode 10, so the result is modifiers 64 | 1 = 65 with keycode 10, the
    // same as for Mod4+Shift and that key.
    for (const auto& typing : UsKeymap::keysTyping(symbol))
        found.push_back({modifiers | (typing.level == 1 ? Modifier::shift : 0), typing.x11Keycode});
    return found;
}

// The combinations of one command, when it is a key binding of the default mode.
std::vector<Combination> bindingOf(std::vector<std::string> split) {
    if (split.size() >= 2 && split[0] == "mode") {
        // The index of the mode's name, which moves by one when the markup option precedes it.
        // Erasing name + 1 words then leaves the bare binding command, as it would stand outside a
        // block.
        std::size_t name = split[1] == "--pango_markup" ? 2 : 1;
        if (name >= split.size() || split[name] != "default") return {};
        split.erase(split.begin(), split.begin() + static_cast<std::ptrdiff_t>(name) + 1);
    }
    if (split.empty() || (split[0] != "bindsym" && split[0] != "bindcode")) return {};
    const bool byCode = split[0] == "bindcode";
    // Options such as --release stand between the command and the combination; they are passed
    // over and do not affect the result.
    std::size_t at = 1;
    while (at < split.size() && split[at].starts_with("--")) ++at;
    if (at >= split.size()) return {};

    std::uint32_t modifiers = 0;
    std::vector<std::string> keys;
    std::string_view combination = split[at];
    // Takes the parts between plus signs in any order: Mod4+Shift+q gives modifiers 64 | 1 = 65
    // and the one key q. A part that is no modifier name counts as a key.
    while (!combination.empty()) {
        auto plus = combination.find('+');
        std::string_view part = combination.substr(0, plus);
        if (auto bit = modifierBit(part)) modifiers |= *bit;
        else if (!part.empty()) keys.emplace_back(part);
        // This must come before the prefix is removed: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would not end.
        if (plus == std::string_view::npos) break;
        combination.remove_prefix(plus + 1);
    }
    // A chord of several keys never equals a shortcut of one key.
    if (keys.size() != 1) return {};
    return combinationsOf(byCode, modifiers, keys.front());
}

}  // namespace

std::optional<Combination> combination(const Hotkey& hotkey) {
    auto evdev = KeyPositions::evdevCode(hotkey.keyCode);
    if (!evdev) return std::nullopt;
    std::uint32_t modifiers = 0;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::command)) modifiers |= Modifier::mod4;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::shift)) modifiers |= Modifier::shift;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::control)) modifiers |= Modifier::ctrl;
    if (hotkey.modifiers.contains(Hotkey::Modifiers::option)) modifiers |= Modifier::mod1;
    // X11 keycodes are evdev codes shifted by a fixed offset of 8: evdev 47 becomes 55. The
    // configuration's keycodes are in X11 terms too, so the two can be compared directly.
    return Combination{modifiers, *evdev + KeyPositions::x11KeycodeOffset};
}

// Modifiers 65 with keycode 55 give "Mod4+Shift+55". Binding and unbinding both build their text
// here, so the same combination names the same binding each time.
std::string bindcodeText(const Combination& combination) {
    std::string text;
    for (std::uint32_t bit : writtenModifiers) {
        if (!(combination.modifiers & bit)) continue;
        for (const auto& [name, nameBit] : modifierNames) {
            if (nameBit != bit) continue;
            text.append(name).push_back('+');
            break;
        }
    }
    return text + std::to_string(combination.keycode);
}

std::vector<Combination> boundCombinations(const std::vector<std::string>& configTexts) {
    std::vector<std::vector<std::string>> configs;
    for (const auto& text : configTexts) configs.push_back(commands(text));
    const Variables variables = variablesOf(configs);
    std::vector<Combination> bound;
    // Expansion comes before splitting, so a variable whose value has several words contributes
    // several words. Combinations bound more than once appear more than once.
    for (const auto& config : configs)
        for (const auto& command : config)
            for (const auto& found : bindingOf(words(expanded(command, variables)))) bound.push_back(found);
    return bound;
}

}  // namespace vellumor::platform::SwayBindings
