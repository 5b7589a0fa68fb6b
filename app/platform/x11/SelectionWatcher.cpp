#include "app/platform/x11/SelectionWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <cstdlib>
#include <cstring>
#include <thread>

namespace vellumor::platform {
namespace {

// XCB hands out replies and events allocated with malloc, so they must go back through free, not
// delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// Creates the atom if the server does not have it yet, so XCB_NONE comes back only when the
// request itself failed.
xcb_atom_t intern(xcb_connection_t* c, const char* name) {
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : XCB_NONE;
}

}  // namespace

struct SelectionWatcher::Impl {
    std::uint32_t ownResourceBase = 0;
    Heard heard;
    Deliver deliver;
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    const char* selectionName = "CLIPBOARD";
    xcb_atom_t clipboard = XCB_NONE;  // the watched selection
    std::uint8_t notifyEvent = 0;
    X11Windows::Atoms atoms;
    int wake = -1;
    std::thread thread;

    bool connect() {
        int screenNumber = 0;
        connection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(connection)) return false;
        auto screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
        root = screens.data->root;

        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(connection, &xcb_xfixes_id);
        if (!xfixes || !xfixes->present) return false;
        // The extension answers nothing until the client has told which version it speaks.
        Reply<xcb_xfixes_query_version_reply_t> version(xcb_xfixes_query_version_reply(
            connection, xcb_xfixes_query_version(connection, 5, 0), nullptr));
        if (!version) return false;
        notifyEvent = static_cast<std::uint8_t>(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);

        clipboard = intern(connection, selectionName);
        atoms = X11Windows::Atoms::intern(connection);
        // A new owner, and an owner that goes away (the clipboard empties then).
        xcb_xfixes_select_selection_input(connection, root, clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY |
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        xcb_flush(connection);
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        return wake >= 0 && !xcb_connection_has_error(connection);
    }

    void run() {
        for (;;) {
            // Waiting for a reply inside noticed() can pull further events off the socket into
            // XCB's queue, where poll() does not see them. The queue must therefore be emptied
            // before each sleep.
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                Reply<xcb_generic_event_t> owned(event);
                // The top bit only marks events sent by another client: 0xd7 and 0x57 are the same
                // type.
                if ((event->response_type & 0x7f) == notifyEvent)
                    noticed(*reinterpret_cast<xcb_xfixes_selection_notify_event_t*>(event));
            }
            // A null event also stands for a lost connection, which would otherwise keep this loop
            // going for nothing.
            if (xcb_connection_has_error(connection)) return;
            pollfd fds[2]{{xcb_get_file_descriptor(connection), POLLIN, 0}, {wake, POLLIN, 0}};
            ::poll(fds, 2, -1);
            // The counter is never read back, so a stop written while a notice is being prepared
            // is still seen here afterwards.
            if (fds[1].revents) return;
        }
    }

    void noticed(const xcb_xfixes_selection_notify_event_t& event) {
        if (event.selection != clipboard) return;
        if (X11Windows::sameClient(connection, event.owner, ownResourceBase)) return;
        heard();
        Notice notice;
        // The front window first: it is the one that can change within milliseconds.
        if (auto active = X11Windows::activeWindow(connection, root, atoms))
            notice.front = X11Windows::read(connection, *active, atoms);
        if (event.owner != XCB_NONE) notice.owner = ownerApplication(event.owner, notice.front);
        notice.ownerWindow = event.owner;
        deliver(std::move(notice));
    }

    // Applications own the clipboard through a hidden window; the window that names the
    // application is another one of the same client, or at least of the same process.
    X11Windows::Window ownerApplication(xcb_window_t owner, const std::optional<X11Windows::Window>& front) {
        const std::int64_t process = X11Windows::creatorProcesses(connection, {owner}).front();
        if (front && (X11Windows::sameClient(connection, front->id, owner) ||
                      (process > 0 && front->processID == process)))
            return *front;
        const std::vector<std::uint32_t> managed = X11Windows::managedWindows(connection, root, atoms);
        for (std::uint32_t window : managed)
            if (X11Windows::sameClient(connection, window, owner)) return X11Windows::read(connection, window, atoms);
        // Tried only when no window shares the owner's client, which is the closer match. An
        // unknown process must not count, or two windows without one would seem related.
        if (process > 0) {
            const std::vector<std::int64_t> processes = X11Windows::creatorProcesses(connection, managed);
            for (std::size_t i = 0; i < managed.size(); ++i)
                if (processes[i] == process) return X11Windows::read(connection, managed[i], atoms);
        }
        // A program without a window of its own: what its owner window and its program file tell.
        return X11Windows::read(connection, owner, atoms);
    }
};

SelectionWatcher::SelectionWatcher(std::uint32_t ownResourceBase, Heard heard, Deliver deliver, Selection which)
    : d(std::make_unique<Impl>()) {
    d->selectionName = which == Selection::primary ? "PRIMARY" : "CLIPBOARD";
    d->ownResourceBase = ownResourceBase;
    d->heard = std::move(heard);
    d->deliver = std::move(deliver);
    if (!d->connect()) return;
    d->thread = std::thread([impl = d.get()] { impl->run(); });
}

// Waits for a callback in progress to return, so the watcher must not be destroyed from within its
// own callback.
SelectionWatcher::~SelectionWatcher() {
    if (d->thread.joinable()) {
        // An event counter accepts only writes of eight bytes, hence the fixed-width type.
        const std::uint64_t one = 1;
        // Adding one to a fresh event counter cannot fail.
        [[maybe_unused]] auto written = ::write(d->wake, &one, sizeof one);
        d->thread.join();
    }
    if (d->wake >= 0) ::close(d->wake);
    if (d->connection) xcb_disconnect(d->connection);
}

bool SelectionWatcher::isWatching() const { return d->thread.joinable(); }

}  // namespace vellumor::platform
