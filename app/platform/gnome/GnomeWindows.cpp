/*
 * Turns the facts map of one window into a RunningApplication, and separately spells a hotkey as
 * an accelerator string. For a window, the names are read and bounded, the best one is put forward
 * as its id, identifyView looks for the desktop entry, and the names that differ from the result
 * are kept as aliases. The only state is the entries cache the caller passes in.
 */
#include "app/platform/gnome/GnomeWindows.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/platform/KeyPositions.h"
#include "app/platform/wayland/ViewIdentity.h"

namespace vellumor::platform::GnomeWindows {
namespace {

// Names are short; a longer value is no name.
constexpr qsizetype longestName = 1024;

// A missing key yields an invalid QVariant, which converts to an empty string, so absent, empty
// and overlong values all come back as nullopt.
std::optional<std::string> text(const QVariantMap& facts, const char* key) {
    const QString value = facts.value(QLatin1String(key)).toString();
    if (value.isEmpty() || value.size() > longestName) return std::nullopt;
    return value.toStdString();
}

std::string withoutDesktopSuffix(std::string id) {
    constexpr std::string_view suffix = ".desktop";
    // The strict comparison leaves an id that is just ".desktop" as it is, so the result is never
    // emptied; "org.example.App.desktop" becomes "org.example.App".
    if (id.size() > suffix.size() && id.compare(id.size() - suffix.size(), suffix.size(), suffix) == 0)
        id.resize(id.size() - suffix.size());
    return id;
}

}  // namespace

std::optional<RunningApplication> application(const QVariantMap& facts, DesktopEntryCache& entries) {
    const auto appID = text(facts, "app-id");
    const auto wmClass = text(facts, "wm-class");
    const auto wmInstance = text(facts, "wm-instance");
    const auto gtkID = text(facts, "gtk-app-id");
    const auto sandboxID = text(facts, "sandbox-app-id");
    const qlonglong pid = facts.value(QStringLiteral("pid")).toLongLong();
    const qulonglong window = facts.value(QStringLiteral("window")).toULongLong();
    // A pid or "app-name" alone does not count as a window, while a nonzero window token is enough
    // without any name.
    if (!appID && !wmClass && !wmInstance && !gtkID && !sandboxID && window == 0) return std::nullopt;

    ViewFacts view;
    // A native Wayland window's app_id is its class on GNOME.
    view.appID = appID ? std::optional(withoutDesktopSuffix(*appID)) : gtkID ? gtkID : sandboxID ? sandboxID : wmClass;
    view.x11Class = wmClass;
    view.x11Instance = wmInstance;
    // The process id must fit 32 bits; a missing, negative or larger one becomes 0.
    view.pid = pid > 0 && pid <= std::numeric_limits<std::int32_t>::max() ? pid : 0;
    const Identification found = identifyView(entries, view);

    RunningApplication running;
    running.bundleID = found.bundleID;
    running.name = found.name ? found.name : text(facts, "app-name");
    running.processID = view.pid;
    running.windowToken = window;
    // Without a bundleID, each distinct name is kept; otherwise those equal to it are left out.
    for (const auto& alias : {wmClass, wmInstance, gtkID, sandboxID}) {
        if (alias && (!running.bundleID || !sameApplicationID(*alias, *running.bundleID)) &&
            std::none_of(running.aliases.begin(), running.aliases.end(),
                         [&](const std::string& known) { return sameApplicationID(known, *alias); }))
            running.aliases.push_back(*alias);
    }
    return running;
}

std::optional<std::string> accelerator(const Hotkey& hotkey) {
    const auto evdev = KeyPositions::evdevCode(hotkey.keyCode);
    if (!evdev) return std::nullopt;
    std::string text;
    using M = Hotkey::Modifiers;
    // The order is fixed: command with shift gives "<Shift><Super>".
    if (hotkey.modifiers.contains(M::control)) text += "<Control>";
    if (hotkey.modifiers.contains(M::option)) text += "<Alt>";
    if (hotkey.modifiers.contains(M::shift)) text += "<Shift>";
    if (hotkey.modifiers.contains(M::command)) text += "<Super>";
    char code[8];
    // For example, evdev code 47 plus the X11 offset of 8 is 55, written "0x37".
    std::snprintf(code, sizeof code, "0x%02x", *evdev + KeyPositions::x11KeycodeOffset);
    return text + code;
}

}  // namespace vellumor::platform::GnomeWindows
