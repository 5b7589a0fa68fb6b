/*
 * Turns a history entry into typed clipboard items, and chooses and sends the keystroke that
 * pastes them. write() gets its list from representations(), which branches on the entry's kind to
 * one of three builders and leaves the choice of format to the receiving application.
 * pasteShortcut() rests on isTerminal(), which asks the desktop entry first and a list of known
 * names second. Nothing here keeps state: engine, pasteboard, applications and key sender come
 * from the caller.
 */
#include "app/model/PasteService.h"

#include <fstream>
#include <iterator>

#include "app/platform/DesktopEntries.h"
#include "app/platform/PasteboardTypes.h"
#include "core/ImageProcessing.h"
#include "core/Text.h"

namespace vellumor {
namespace {

namespace Types = platform::PasteboardTypes;

// Terminals whose desktop entry may be missing or name no category, by the ids and window
// classes they go by.
constexpr std::string_view commonTerminals[] = {
    "alacritty", "com.gexperts.Tilix", "cool-retro-term", "foot", "footclient", "gnome-terminal",
    "gnome-terminal-server", "guake", "kgx", "kitty", "konsole", "lxterminal", "mate-terminal",
    "org.codeberg.dnkl.foot", "org.gnome.Console", "org.gnome.Terminal", "org.kde.konsole",
    "org.wezfurlong.wezterm", "qterminal", "rxvt", "sakura", "st", "st-256color", "stterm",
    "terminator", "terminology", "tilda", "tilix", "urxvt", "uxterm", "wezterm", "xfce4-terminal",
    "xterm", "yakuake",
};

platform::Bytes bytesOf(std::string_view text) { return platform::Bytes(text.begin(), text.end()); }

platform::PasteboardItem marker() { return {Types::ownItem, {}}; }

// An empty file gives an empty vector, which differs from the none returned when the file cannot
// be opened.
std::optional<platform::Bytes> readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    platform::Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return std::nullopt;
    return bytes;
}

// The plain string is there whatever else was recorded; RTF and HTML join it only when the engine
// returns them. A link's URL is trimmed, while its string keeps the recorded whitespace.
std::vector<platform::PasteboardItem> textRepresentations(const ClipItem& item, const HistoryEngine& engine) {
    std::vector<platform::PasteboardItem> items{{Types::string, bytesOf(item.text)}, marker()};
    if (auto rtf = engine.richData(item, RichType::rtf)) items.push_back({Types::rtf, std::move(*rtf)});
    if (auto html = engine.richData(item, RichType::html)) items.push_back({Types::html, std::move(*html)});
    if (item.kind == ClipKind::link) items.push_back({Types::url, bytesOf(Text::trimmed(item.text))});
    return items;
}

std::vector<platform::PasteboardItem> imageRepresentations(const ClipItem& item, const HistoryEngine& engine) {
    const auto path = engine.imageURL(item);
    if (!path) return {};
    auto png = readFile(*path);
    if (!png) return {};
    // Must come before the PNG bytes are moved into the list below. A failed conversion costs only
    // the TIFF item.
    auto tiff = ImageProcessing::tiffData(*png);
    std::vector<platform::PasteboardItem> items{{Types::png, std::move(*png)}};
    if (tiff) items.push_back({Types::tiff, std::move(*tiff)});
    items.push_back(marker());
    return items;
}

std::vector<platform::PasteboardItem> fileRepresentations(const ClipItem& item) {
    std::string urls;
    for (const std::string& path : item.filePaths) {
        // The newline goes between URLs, so two paths give two lines with none trailing.
        if (!urls.empty()) urls.push_back('\n');
        urls += FileURL::fromPath(path);
    }
    return {{Types::fileURL, bytesOf(urls)}, marker()};
}

}  // namespace

namespace PasteService {

std::vector<platform::PasteboardItem> representations(const ClipItem& item, const HistoryEngine& engine,
                                                      bool plainText) {
    // An entry without plain text falls through to the switch and is offered in its usual form
    // even though plain text was asked for.
    if (plainText)
        if (const auto text = item.plainText()) return {{Types::string, bytesOf(*text)}, marker()};
    switch (item.kind) {
    case ClipKind::text:
    case ClipKind::link: return textRepresentations(item, engine);
    case ClipKind::image: return imageRepresentations(item, engine);
    case ClipKind::file: return fileRepresentations(item);
    }
    return {};
}

void write(const ClipItem& item, const HistoryEngine& engine, bool plainText, platform::Pasteboard& pasteboard) {
    const auto items = representations(item, engine, plainText);
    // Clearing, rather than just returning, keeps an earlier copy from being pasted in place of
    // this entry.
    if (items.empty()) return pasteboard.clear();
    pasteboard.write(items);
}

bool isTerminal(const platform::RunningApplication& application, platform::Applications& applications) {
    if (application.bundleID) {
        // Only a yes settles it here; an application not found, or not flagged as a terminal,
        // still goes through the names below.
        if (const auto installed = applications.installed(*application.bundleID); installed && installed->terminalEmulator)
            return true;
    }
    // A copy, so that the id and the name can be tried along with the aliases; one match among
    // them is enough.
    std::vector<std::string> names = application.aliases;
    if (application.bundleID) names.push_back(*application.bundleID);
    if (application.name) names.push_back(*application.name);
    for (const std::string& name : names)
        for (std::string_view terminal : commonTerminals)
            if (platform::sameApplicationID(name, terminal)) return true;
    return false;
}

platform::PasteShortcut pasteShortcut(const std::optional<platform::RunningApplication>& target,
                                      platform::Applications& applications) {
    // Without a target the shortcut is Ctrl+V, and the test before && keeps an empty optional from
    // being dereferenced.
    return target && isTerminal(*target, applications) ? platform::PasteShortcut::controlShiftV
                                                       : platform::PasteShortcut::controlV;
}

void sendPaste(platform::KeySender& keys, platform::PasteShortcut shortcut, std::function<bool()> stillInFront) {
    keys.sendPasteOnceAllowed(shortcut, std::move(stillInFront));
}

}  // namespace PasteService

namespace KeyboardLayout {

std::optional<std::uint32_t> keyCode(char32_t character, platform::KeySender& keys) {
    return keys.keyCode(character);
}

}  // namespace KeyboardLayout

}  // namespace vellumor
