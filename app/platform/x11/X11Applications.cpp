#include "app/platform/x11/X11Applications.h"

#include <xcb/res.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace vellumor::platform {
namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

Reply<xcb_get_property_reply_t> property(xcb_connection_t* c, xcb_window_t window,
                                         xcb_atom_t name, std::uint32_t longs = 1024) {
    if (name == XCB_NONE) return nullptr;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longs), nullptr));
    if (!reply || reply->type == XCB_NONE) return nullptr;
    return reply;
}

std::optional<std::string> textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t name) {
    auto reply = property(c, window, name);
    if (!reply || reply->format != 8) return std::nullopt;
    std::string value(static_cast<const char*>(xcb_get_property_value(reply.get())),
                      static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
    while (!value.empty() && value.back() == '\0') value.pop_back();
    if (value.empty()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* c, xcb_window_t window,
                                              xcb_atom_t name) {
    auto reply = property(c, window, name, 1);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// The process behind a window: the window's own claim, else the X server's record of the
// client connection (which local clients cannot fake).
std::int64_t processOf(xcb_connection_t* c, xcb_window_t window, xcb_atom_t pidAtom) {
    if (auto pid = cardinalProperty(c, window, pidAtom); pid && *pid > 0) return *pid;
    const xcb_query_extension_reply_t* res = xcb_get_extension_data(c, &xcb_res_id);
    if (!res || !res->present) return 0;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    Reply<xcb_res_query_client_ids_reply_t> reply(
        xcb_res_query_client_ids_reply(c, xcb_res_query_client_ids(c, 1, &spec), nullptr));
    if (!reply) return 0;
    for (auto it = xcb_res_query_client_ids_ids_iterator(reply.get()); it.rem;
         xcb_res_client_id_value_next(&it)) {
        if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
            xcb_res_client_id_value_value_length(it.data) >= 1)
            return *xcb_res_client_id_value_value(it.data);
    }
    return 0;
}

}  // namespace

X11Applications::X11Applications() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) return;
    connection_ = x11->connection();
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
}

std::uint32_t X11Applications::atom(const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : XCB_NONE;
}

RunningApplication X11Applications::describe(std::uint32_t window) {
    WindowFacts facts;
    facts.gtkApplicationID = textProperty(connection_, window, atom("_GTK_APPLICATION_ID"));
    facts.kdeDesktopFile = textProperty(connection_, window, atom("_KDE_NET_WM_DESKTOP_FILE"));
    if (auto wmClass = property(connection_, window, XCB_ATOM_WM_CLASS); wmClass && wmClass->format == 8) {
        std::string value(static_cast<const char*>(xcb_get_property_value(wmClass.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(wmClass.get())));
        auto split = value.find('\0');
        std::string instance = value.substr(0, split);
        std::string className = split == std::string::npos ? "" : value.substr(split + 1);
        while (!className.empty() && className.back() == '\0') className.pop_back();
        if (!instance.empty()) facts.wmClassInstance = instance;
        if (!className.empty()) facts.wmClassClass = className;
    }
    RunningApplication application;
    application.windowToken = window;
    application.processID = processOf(connection_, window, atom("_NET_WM_PID"));
    if (application.processID > 0)
        facts.executable = "/proc/" + std::to_string(application.processID) + "/exe";

    Identification found = entries_.identify(facts);
    application.bundleID = found.bundleID;
    application.name = found.name;
    return application;
}

std::optional<RunningApplication> X11Applications::frontmost() {
    if (!connection_) return std::nullopt;
    auto active = cardinalProperty(connection_, root_, atom("_NET_ACTIVE_WINDOW"));
    if (!active || *active == XCB_NONE) return std::nullopt;
    return describe(*active);
}

std::optional<RunningApplication> X11Applications::running(const std::string& bundleID) {
    if (!connection_) return std::nullopt;
    // The window manager's list of managed windows, oldest first.
    auto list = property(connection_, root_, atom("_NET_CLIENT_LIST"), 4096);
    if (!list || list->format != 32) return std::nullopt;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(list.get()));
    const int count = xcb_get_property_value_length(list.get()) / 4;
    for (int i = 0; i < count; ++i) {
        RunningApplication application = describe(windows[i]);
        if (application.bundleID && sameApplicationID(*application.bundleID, bundleID)) return application;
    }
    return std::nullopt;
}

bool X11Applications::activate(const RunningApplication& application) {
    if (!connection_ || application.windowToken == 0) return false;
    const auto window = static_cast<xcb_window_t>(application.windowToken);
    Reply<xcb_get_window_attributes_reply_t> exists(xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, window), nullptr));
    if (!exists) return false;
    // Source 2 marks the request as the user's own (a pager's), which window managers
    // honour without focus-stealing prevention.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection_, 0, root_,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection_);
    return true;
}

}  // namespace vellumor::platform
