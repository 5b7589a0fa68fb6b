/*
 * Reads window properties and client process ids over an xcb connection and turns them into a
 * running application. The atoms are interned first and passed to each lookup; read then gathers
 * one window's facts, and application later names the window from those facts alone, without
 * asking the server. Nothing is kept here between calls: the connection, the atoms and the entry
 * cache belong to the caller. A failed request, a missing property or an unexpected format ends as
 * an empty or zero value, not as an exception.
 */
#include "app/platform/x11/X11Windows.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace vellumor::platform::X11Windows {
namespace {

// xcb hands out replies as malloc'ed blocks that the caller must release with free, so the default
// delete would be the wrong way to release them.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// More managed windows than this are not looked through for the clipboard's owner.
constexpr std::uint32_t maxManagedWindows = 4096;

// Waits for the answer to an earlier askProperty. Passing no error pointer makes xcb drop the
// error, so a window that has gone gives null; type XCB_NONE is how the server says that the
// window lacks the property.
Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, cookie, nullptr));
    if (!reply || reply->type == XCB_NONE) return nullptr;
    return reply;
}

// The length is counted in 32-bit units, so the default asks for at most 4096 bytes and a longer
// value arrives cut off. This only sends the question; the cookie must be handed on to collect the
// answer.
xcb_get_property_cookie_t askProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name,
                                      std::uint32_t longs = 1024) {
    return xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
}

// Copies by length and not up to a terminator, because property values need not end in a NUL and
// WM_CLASS has one in the middle.
std::string bytesOf(xcb_get_property_reply_t* reply) {
    return std::string(static_cast<const char*>(xcb_get_property_value(reply)),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply)));
}

// Accepts only 8-bit data. Trailing NULs are dropped, and a value with nothing left counts as
// absent, so callers do not meet an empty string.
std::optional<std::string> text(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto reply = property(c, cookie);
    if (!reply || reply->format != 8) return std::nullopt;
    std::string value = bytesOf(reply.get());
    while (!value.empty() && value.back() == '\0') value.pop_back();
    if (value.empty()) return std::nullopt;
    return value;
}

// Returns the first 32-bit value and ignores further ones. The length is in bytes, so at least 4
// are needed before the pointer is read.
std::optional<std::uint32_t> cardinal(xcb_connection_t* c, xcb_get_property_cookie_t cookie) {
    auto reply = property(c, cookie);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The zero argument has the server create a name it does not know yet, so XCB_NONE means that the
// request failed, not that the name is unused.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

// The program file now, while the process still runs; naming the application may come
// after it has exited.
std::optional<std::filesystem::path> executableOf(std::int64_t processID) {
    if (processID <= 0) return std::nullopt;
    std::error_code error;
    // Reading the link fails when the process has ended or may not be inspected; the error code
    // overload turns that into no path instead of an exception.
    auto path = std::filesystem::read_symlink("/proc/" + std::to_string(processID) + "/exe", error);
    if (error) return std::nullopt;
    return path;
}

// Keeps the first spelling of a name: a later one that sameApplicationID considers equal is left
// out.
void addAlias(std::vector<std::string>& aliases, const std::optional<std::string>& name) {
    if (!name || name->empty()) return;
    for (const auto& alias : aliases)
        if (sameApplicationID(alias, *name)) return;
    aliases.push_back(*name);
}

}  // namespace

Atoms Atoms::intern(xcb_connection_t* c) {
    Atoms atoms;
    // The namespace is spelled out because a plain intern would find this static member, which
    // takes no name, instead of the helper above.
    atoms.activeWindow = X11Windows::intern(c, "_NET_ACTIVE_WINDOW");
    atoms.clientList = X11Windows::intern(c, "_NET_CLIENT_LIST");
    atoms.processID = X11Windows::intern(c, "_NET_WM_PID");
    atoms.gtkApplicationID = X11Windows::intern(c, "_GTK_APPLICATION_ID");
    atoms.kdeDesktopFile = X11Windows::intern(c, "_KDE_NET_WM_DESKTOP_FILE");
    return atoms;
}

std::optional<std::uint32_t> activeWindow(xcb_connection_t* c, std::uint32_t root, const Atoms& atoms) {
    if (atoms.activeWindow == XCB_NONE) return std::nullopt;
    auto active = cardinal(c, askProperty(c, root, atoms.activeWindow, 1));
    // The property may exist and still hold window 0, which is the same as no active window.
    if (!active || *active == XCB_NONE) return std::nullopt;
    return active;
}

std::vector<std::uint32_t> managedWindows(xcb_connection_t* c, std::uint32_t root, const Atoms& atoms) {
    if (atoms.clientList == XCB_NONE) return {};
    // One window id takes one 32-bit unit, so the limit counts windows; a longer list is cut to
    // its first 4096 ids. The byte length divided by 4 below gives the number received.
    auto list = property(c, askProperty(c, root, atoms.clientList, maxManagedWindows));
    if (!list || list->format != 32) return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    return std::vector<std::uint32_t>(windows, windows + xcb_get_property_value_length(list.get()) / 4);
}

Window read(xcb_connection_t* c, std::uint32_t window, const Atoms& atoms) {
    // Every question is sent before the first answer is awaited: one round trip.
    const auto gtk = askProperty(c, window, atoms.gtkApplicationID);
    const auto kde = askProperty(c, window, atoms.kdeDesktopFile);
    const auto wmClass = askProperty(c, window, XCB_ATOM_WM_CLASS);
    const auto pid = askProperty(c, window, atoms.processID, 1);

    Window out;
    out.id = window;
    out.facts.gtkApplicationID = text(c, gtk);
    out.facts.kdeDesktopFile = text(c, kde);
    if (auto reply = property(c, wmClass); reply && reply->format == 8) {
        const std::string value = bytesOf(reply.get());
        // WM_CLASS holds the instance and the class, each ended by a NUL: "navigator\0Firefox\0"
        // splits at 9 into "navigator" and "Firefox". Without any NUL the whole value is the
        // instance and the class stays empty.
        const auto split = value.find('\0');
        std::string instance = value.substr(0, split);
        std::string className = split == std::string::npos ? "" : value.substr(split + 1);
        while (!className.empty() && className.back() == '\0') className.pop_back();
        if (!instance.empty()) out.facts.wmClassInstance = instance;
        if (!className.empty()) out.facts.wmClassClass = className;
    }
    // The window's own claim first, else the X server's record of its client.
    if (auto claimed = cardinal(c, pid); claimed && *claimed > 0) out.processID = *claimed;
    else out.processID = creatorProcesses(c, {window}).front();
    // The link is followed for whichever process id was settled on above; an id of 0 gives no
    // path.
    out.facts.executable = executableOf(out.processID);
    return out;
}

// The result has one slot for each window in the same order, whatever fails, so read can take
// front() of a one-window query. Slots start at 0 and are filled only from answers that carry a
// process id.
std::vector<std::int64_t> creatorProcesses(xcb_connection_t* c, const std::vector<std::uint32_t>& windows) {
    std::vector<std::int64_t> out(windows.size(), 0);
    // This record belongs to xcb's cache for the connection and must not be freed, so it is not
    // wrapped in Reply.
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    if (windows.empty() || !res || !res->present) return out;
    std::vector<xcb_res_client_id_spec_t> specs;
    for (std::uint32_t window : windows) specs.push_back({window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
    Reply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(
        c, xcb_res_query_client_ids(c, static_cast<std::uint32_t>(specs.size()), specs.data()), nullptr));
    if (!reply) return out;
    // Answers name the resource they are for; a window whose client has gone has none.
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem; xcb_res_client_id_value_next(&it)) {
        if (!(it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) ||
            xcb_res_client_id_value_value_length(it.data) < 1)
            continue;
        // Answers are matched by client and not by position, since some windows may have none.
        // Every window made by the answering client receives its process id, also when several
        // share one client.
        for (std::size_t i = 0; i < windows.size(); ++i)
            if (sameClient(c, windows[i], it.data->spec.client)) out[i] = *xcb_res_client_id_value_value(it.data);
    }
    return out;
}

// With a mask of 0x1fffff, 0x2a00007 and 0x2a00001 both reduce to 0x2a00000 and match, while
// 0x2c00001 does not. XCB_NONE matches nothing, not even itself.
bool sameClient(xcb_connection_t* c, std::uint32_t a, std::uint32_t b) {
    // Every client's resource ids share its base and differ only in the bits of the mask.
    const std::uint32_t mask = xcb_get_setup(c)->resource_id_mask;
    return a != XCB_NONE && b != XCB_NONE && (a & ~mask) == (b & ~mask);
}

// Instance goes in before class, so when the two count as the same name the instance's spelling is
// the one kept.
RunningApplication application(const Window& window, DesktopEntryCache& entries) {
    const Identification found = entries.identify(window.facts);
    RunningApplication application;
    application.bundleID = found.bundleID;
    application.name = found.name;
    application.processID = window.processID;
    application.windowToken = window.id;
    addAlias(application.aliases, window.facts.wmClassInstance);
    addAlias(application.aliases, window.facts.wmClassClass);
    return application;
}

}  // namespace vellumor::platform::X11Windows
