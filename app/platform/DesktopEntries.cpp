/*
 * Turns .desktop files into a list of applications and matches windows against it. load walks the
 * folders in order of precedence and passes each new id to readEntry, which takes the main group's
 * keys and drops entries that are hidden, nameless or not applications. The list keeps that order
 * and look-ups take the first match, so within one rule an entry from an earlier folder wins.
 * identify goes from what a window declares about itself to weaker evidence, ending with its
 * executable. A missing folder or unreadable file is left out.
 */
#include "app/platform/DesktopEntries.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string_view>

namespace vellumor::platform {
namespace {

namespace fs = std::filesystem;

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::string unescaped(std::string_view value) {
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out.push_back(value[i]);
            continue;
        }
        switch (value[++i]) {
            case 's': out.push_back(' '); break;
            case 'n': out.push_back('\n'); break;
            case 't': out.push_back('\t'); break;
            case 'r': out.push_back('\r'); break;
            default: out.push_back(value[i]);
        }
    }
    return out;
}

// Whether a semicolon-separated list (Categories) holds this item.
bool hasCategory(std::string_view list, std::string_view wanted) {
    while (!list.empty()) {
        const std::size_t end = std::min(list.find(';'), list.size());
        if (trimmed(list.substr(0, end)) == wanted) return true;
        // After a last item without a semicolon, end is the list's size, and removing end + 1
        // characters would be undefined.
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return false;
}

// The program of an Exec line: its first word, quotes removed, "env VAR=value" skipped.
std::optional<std::string> programOf(std::string_view exec) {
    std::vector<std::string> words;
    std::string word;
    // any records that a quote was seen, so that "" counts as a word although it is empty, while a
    // run of spaces adds none.
    bool quoted = false, any = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted && c == '\\' && i + 1 < exec.size()) {
            word.push_back(exec[++i]);
        } else if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && c == ' ') {
            if (any || !word.empty()) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word.push_back(c);
        }
    }
    if (any || !word.empty()) words.push_back(word);
    std::size_t first = 0;
    // With env LANG=C "/opt/my app/run" %U, first moves from 1 to 2 and the result is /opt/my
    // app/run. When only assignments follow env, first reaches the end and there is no program.
    if (!words.empty() && fs::path(words[0]).filename() == "env") {
        first = 1;
        while (first < words.size() && words[first].find('=') != std::string::npos) ++first;
    }
    if (first >= words.size() || words[first].empty()) return std::nullopt;
    return words[first];
}

std::optional<DesktopEntry> readEntry(const fs::path& file, std::string id) {
    std::ifstream in(file);
    if (!in) return std::nullopt;
    DesktopEntry entry{std::move(id), {}, {}, {}, {}, false};
    bool inMainGroup = false, hidden = false, isApplication = false;
    std::string line;
    while (std::getline(in, line)) {
        std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') continue;
        if (text.front() == '[') {
            // Other groups, such as [Desktop Action new-window], can have Name and Exec keys of
            // their own, which would overwrite the application's.
            inMainGroup = text == "[Desktop Entry]";
            continue;
        }
        if (!inMainGroup) continue;
        auto equals = text.find('=');
        if (equals == std::string_view::npos) continue;
        std::string_view key = trimmed(text.substr(0, equals));
        std::string value = unescaped(trimmed(text.substr(equals + 1)));
        // Keys must match exactly, so a translated Name[de] is passed over.
        if (key == "Name") entry.name = value;
        else if (key == "Icon" && !value.empty()) entry.icon = value;
        else if (key == "StartupWMClass" && !value.empty()) entry.startupWMClass = value;
        else if (key == "Exec") entry.execProgram = programOf(value);
        else if (key == "Categories") entry.terminalEmulator = hasCategory(value, "TerminalEmulator");
        else if (key == "Hidden") hidden = value == "true";
        else if (key == "Type") isApplication = value == "Application";
    }
    // A hidden entry counts as deleted; NoDisplay entries are still installed applications.
    if (hidden || !isApplication || entry.name.empty()) return std::nullopt;
    return entry;
}

// The real file a program name stands for, looked up on PATH when it has no folder.
std::optional<fs::path> resolvedProgram(const std::string& program) {
    std::error_code error;
    if (program.find('/') != std::string::npos) {
        auto path = fs::canonical(program, error);
        return error ? std::nullopt : std::optional(path);
    }
    const char* pathVariable = std::getenv("PATH");
    std::string_view folders = pathVariable ? pathVariable : "/usr/local/bin:/usr/bin:/bin";
    while (!folders.empty()) {
        auto end = folders.find(':');
        fs::path candidate = fs::path(folders.substr(0, end)) / program;
        // canonical fails for a path that does not exist, and the search moves on to the next
        // folder. On success it has resolved the links, so identify can compare the result with a
        // process's executable.
        auto path = fs::canonical(candidate, error);
        if (!error) return path;
        if (end == std::string_view::npos) break;
        folders.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::string stripDesktopSuffix(std::string_view name) {
    name = name.substr(name.rfind('/') == std::string_view::npos ? 0 : name.rfind('/') + 1);
    if (name.ends_with(".desktop")) name.remove_suffix(8);
    return std::string(name);
}

}  // namespace

bool sameApplicationID(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               return std::tolower(x) == std::tolower(y);
           });
}

std::vector<fs::path> DesktopEntries::standardFolders() {
    std::vector<fs::path> folders;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome) folders.push_back(fs::path(dataHome) / "applications");
    else if (home && *home) folders.push_back(fs::path(home) / ".local/share/applications");
    const char* dataDirs = std::getenv("XDG_DATA_DIRS");
    std::string_view dirs = dataDirs && *dataDirs ? dataDirs : "/usr/local/share:/usr/share";
    while (!dirs.empty()) {
        auto end = dirs.find(':');
        // An empty part, as in "/a::/b", is dropped; it would otherwise become the relative folder
        // "applications".
        if (auto dir = dirs.substr(0, end); !dir.empty()) folders.push_back(fs::path(dir) / "applications");
        if (end == std::string_view::npos) break;
        dirs.remove_prefix(end + 1);
    }
    return folders;
}

DesktopEntries DesktopEntries::load(const std::vector<fs::path>& folders) {
    DesktopEntries result;
    std::set<std::string> seen;
    for (const auto& folder : folders) {
        std::error_code error;
        std::vector<std::pair<std::string, fs::path>> found;
        for (auto it = fs::recursive_directory_iterator(folder, error);
             !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
            const fs::path& file = it->path();
            if (file.extension() != ".desktop" || !it->is_regular_file(error)) continue;
            // The file kde/konsole.desktop below the folder gets the id kde-konsole.
            std::string id = fs::relative(file, folder, error).replace_extension().string();
            std::replace(id.begin(), id.end(), '/', '-');
            found.emplace_back(std::move(id), file);
        }
        // Directory order is unspecified, so sorting makes the outcome repeatable when two files
        // in one folder give the same id, such as a/b.desktop and a-b.desktop.
        std::sort(found.begin(), found.end());
        for (auto& [id, file] : found) {
            // Earlier folders take precedence, even over an entry that hides itself there.
            if (!seen.insert(lower(id)).second) continue;
            if (auto entry = readEntry(file, id)) result.entries_.push_back(std::move(*entry));
        }
    }
    return result;
}

std::optional<DesktopEntry> DesktopEntries::readFile(const fs::path& file) {
    if (file.extension() != ".desktop") return std::nullopt;
    std::error_code error;
    if (!fs::is_regular_file(file, error)) return std::nullopt;
    return readEntry(file, file.stem().string());
}

// The pointer leads into entries_ and holds only until this object is destroyed or assigned anew.
const DesktopEntry* DesktopEntries::find(const std::string& id) const {
    for (const auto& entry : entries_)
        if (sameApplicationID(entry.id, id)) return &entry;
    return nullptr;
}

Identification DesktopEntries::identify(const WindowFacts& window) const {
    // An id that the window states itself is final, even when no entry has it: it is then returned
    // as given, with the window's class as the name. With an entry, the entry's own spelling of
    // the id is used, so windows that differ in case give one id.
    auto named = [&](const std::string& id) {
        const DesktopEntry* entry = find(id);
        return Identification{entry ? entry->id : id,
                              entry ? std::optional(entry->name) : window.wmClassClass};
    };
    auto byEntry = [](const DesktopEntry& entry) {
        return Identification{entry.id, entry.name};
    };
    if (window.gtkApplicationID && !window.gtkApplicationID->empty())
        return named(*window.gtkApplicationID);
    if (window.kdeDesktopFile && !window.kdeDesktopFile->empty())
        return named(stripDesktopSuffix(*window.kdeDesktopFile));

    std::vector<std::string> classNames;
    if (window.wmClassClass && !window.wmClassClass->empty()) classNames.push_back(*window.wmClassClass);
    if (window.wmClassInstance && !window.wmClassInstance->empty())
        classNames.push_back(*window.wmClassInstance);

    // StartupWMClass is compared exactly, case included. The entries form the outer loop, so the
    // first entry that matches either name wins; in the id rule below, the class is tried on all
    // entries before the instance.
    for (const auto& entry : entries_)
        for (const auto& className : classNames)
            if (entry.startupWMClass == className) return byEntry(entry);
    for (const auto& className : classNames)
        if (const DesktopEntry* entry = find(className)) return byEntry(*entry);
    if (window.wmClassInstance && !window.wmClassInstance->empty()) {
        for (const auto& entry : entries_) {
            // Reverse-DNS ids are matched by their last part: the instance nautilus finds
            // org.gnome.Nautilus. An id without a dot was already compared whole above.
            auto dot = entry.id.rfind('.');
            if (dot != std::string::npos &&
                sameApplicationID(std::string_view(entry.id).substr(dot + 1), *window.wmClassInstance))
                return byEntry(entry);
        }
    }
    if (window.executable) {
        std::error_code error;
        // This rule comes last and is the only one that touches the file system, with up to one
        // PATH search for each entry. A program named by several entries goes to the first of
        // them.
        auto executable = fs::canonical(*window.executable, error);
        if (!error) {
            // The program may be a link (python3 -> python3.11), so every entry is resolved.
            for (const auto& entry : entries_)
                if (entry.execProgram && resolvedProgram(*entry.execProgram) == executable)
                    return byEntry(entry);
        }
    }
    // The missing id makes DesktopEntryCache try once more, with fresh entries if the old ones
    // have aged.
    return Identification{std::nullopt, window.wmClassClass};
}

}  // namespace vellumor::platform
