/*
 * Opens a compositor connection, binds the globals it recognises and divides event handling
 * between two threads. The constructor starts a thread that reads the socket, handles the
 * announcement queue itself and posts a call to the event loop for the default queue; open() then
 * makes two round trips on the default queue. Tasks for the thread go through a mutex-guarded list
 * and an eventfd that interrupts its poll, while the poster waits for a ticket number to be
 * reached. Without the eventfd there is no thread, and tasks run on the caller.
 */
#include "app/platform/wayland/WaylandConnection.h"

#include <wayland-client.h>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <algorithm>
#include <cstring>

#include "app/platform/wayland/DataControlProtocol.h"
#include "fake-input-client-protocol.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace vellumor::platform {
WaylandConnection* WaylandConnection::shared() {
    // Initialised once, whatever the result: a failed open stays null and later calls do not try
    // again.
    static const std::unique_ptr<WaylandConnection> connection = open();
    // The first call may come before the event loop exists; its requests are sent from the
    // first call after that, for the program's life.
    if (connection && !connection->watched_ && QCoreApplication::instance()) connection->watchFromEventLoop();
    return connection.get();
}

// aboutToBlock fires just before the loop sleeps, so requests queued while handling events go out
// before it waits for an answer.
void WaylandConnection::watchFromEventLoop() {
    watched_ = true;
    if (auto* dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &WaylandConnection::flush);
}

std::unique_ptr<WaylandConnection> WaylandConnection::open(const std::string& name) {
    wl_display* display = wl_display_connect(name.empty() ? nullptr : name.c_str());
    if (!display) return nullptr;
    // Owned from here on, so a failed round trip below runs the destructor, which stops the thread
    // and disconnects.
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The first round trip announces the globals, the second answers their binding.
    if (!connection->roundtrip() || !connection->roundtrip()) return nullptr;
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display) {
    // Static because libwayland keeps the pointer to the listener and does not copy it.
    static constexpr wl_registry_listener listener{&onGlobal, &onGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // Without a thread (no event counter to wake it) the announcements go on the default
    // queue, handled from the event loop as everything else.
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    // Leaves announcements_ null, which libwayland takes as the default queue, and thread_ not
    // joinable, which is what the other methods test.
    if (wake_ < 0) return;
    announcements_ = wl_display_create_queue(display_);
    // Started last: the thread uses wake_ and announcements_ from its first pass.
    thread_ = std::thread([this] { readOnThread(); });
}

// The order matters: the thread is joined before its eventfd is closed and any proxy goes, and the
// proxies go before the queue and the display they belong to.
WaylandConnection::~WaylandConnection() {
    if (thread_.joinable()) {
        // Set before the write, so that the thread sees it once the counter wakes it.
        stopping_ = true;
        const std::uint64_t one = 1;
        // Adding one to a fresh event counter cannot fail.
        [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    if (virtualKeyboard_) zwp_virtual_keyboard_manager_v1_destroy(virtualKeyboard_);
    if (fakeInput_) org_kde_kwin_fake_input_destroy(fakeInput_);
    if (dataControl_) dataControlProtocol_->destroyManager(dataControl_);
    if (layerShell_) {
        // Older versions have no destroy request, so for them just the local proxy is freed and
        // nothing is sent.
        if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(layerShell_)) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
            zwlr_layer_shell_v1_destroy(layerShell_);
        else
            wl_proxy_destroy(reinterpret_cast<wl_proxy*>(layerShell_));
    }
    if (shm_) wl_shm_destroy(shm_);
    if (compositor_) wl_compositor_destroy(compositor_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    // Whoever put objects on it has destroyed them by now.
    if (announcements_) wl_event_queue_destroy(announcements_);
    wl_display_disconnect(display_);
}

void WaylandConnection::onGlobal(void* data, wl_registry*, std::uint32_t name, const char* interface,
                                 std::uint32_t version) {
    static_cast<WaylandConnection*>(data)->bindGlobal(name, interface, version);
}

void WaylandConnection::onGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    // KWin withdraws fake input from a program it no longer allows; nothing else we hold
    // goes away while the compositor runs.
    auto* self = static_cast<WaylandConnection*>(data);
    // A removal carries the global's number and not its interface, hence the number saved at
    // binding.
    if (!self->fakeInput_ || name != self->fakeInputName_) return;
    org_kde_kwin_fake_input_destroy(self->fakeInput_);
    // Null also lets bindGlobal bind it again should the compositor announce it anew.
    self->fakeInput_ = nullptr;
}

namespace {

const DataControlProtocol* dataControlNamed(const char* interface) {
    for (const DataControlProtocol* protocol : {&extDataControl, &wlrDataControl})
        if (std::strcmp(interface, protocol->manager->name) == 0) return protocol;
    return nullptr;
}

}  // namespace

// Binds at the lower of the announced version and the newest one used here, since asking for more
// than was announced is a protocol error. With a limit of 4, an announced 6 binds 4 and an
// announced 3 binds 3.
void WaylandConnection::bindGlobal(std::uint32_t name, const char* interface, std::uint32_t version) {
    auto bind = [&](const wl_interface* wanted, std::uint32_t newest) {
        return wl_registry_bind(registry_, name, wanted, std::min(version, newest));
    };
    // The first seat is the user's; a second one (rare) is left alone.
    if (!seat_ && std::strcmp(interface, wl_seat_interface.name) == 0) {
        static constexpr wl_seat_listener listener{&onSeatCapabilities, &onSeatName};
        seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, 5));
        wl_seat_add_listener(seat_, &listener, this);
    }
    else if (const DataControlProtocol* protocol = dataControlNamed(interface)) {
        // The standard protocol wins over wlroots' own, whichever the compositor lists first.
        if (dataControlProtocol_ == &extDataControl || dataControlProtocol_ == protocol) return;
        // Reached with a manager already bound only when wlroots' came first and the standard one
        // follows; the old manager must be destroyed through its own protocol, before
        // dataControlProtocol_ changes.
        if (dataControl_) dataControlProtocol_->destroyManager(dataControl_);
        dataControl_ = static_cast<wl_proxy*>(bind(protocol->manager, protocol->newestVersion));
        dataControlProtocol_ = protocol;
    }
    else if (!virtualKeyboard_ && std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        virtualKeyboard_ =
            static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
    else if (!fakeInput_ && version >= 4 && std::strcmp(interface, org_kde_kwin_fake_input_interface.name) == 0) {
        fakeInput_ = static_cast<org_kde_kwin_fake_input*>(bind(&org_kde_kwin_fake_input_interface, 4));
        fakeInputName_ = name;
    }
    else if (!compositor_ && std::strcmp(interface, wl_compositor_interface.name) == 0)
        compositor_ = static_cast<wl_compositor*>(bind(&wl_compositor_interface, 4));
    else if (!shm_ && std::strcmp(interface, wl_shm_interface.name) == 0)
        shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
    else if (!layerShell_ && std::strcmp(interface, zwlr_layer_shell_v1_interface.name) == 0)
        layerShell_ = static_cast<zwlr_layer_shell_v1*>(bind(&zwlr_layer_shell_v1_interface, 4));
    else if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0)
        offersForeignToplevels_ = true;
}

void WaylandConnection::onSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
    static_cast<WaylandConnection*>(data)->seatCapabilities_ = capabilities;
}

// Does nothing, but has to exist: libwayland aborts when an event arrives for a null listener
// entry.
void WaylandConnection::onSeatName(void*, wl_seat*, const char*) {}

bool WaylandConnection::seatHasKeyboard() const { return seatCapabilities_ & WL_SEAT_CAPABILITY_KEYBOARD; }

void WaylandConnection::flush() {
    if (display_) wl_display_flush(display_);
}

// Dispatches the default queue alone; syncAnnouncements does the same for the other one.
bool WaylandConnection::roundtrip() { return wl_display_roundtrip(display_) >= 0; }

bool WaylandConnection::isBroken() const { return wl_display_get_error(display_) != 0; }

void WaylandConnection::dispatchArrived() {
    flush();
    while (wl_display_prepare_read(display_) != 0) wl_display_dispatch_pending(display_);
    // The loop above ends once the default queue is empty and a read is prepared. The zero timeout
    // makes this a check of the socket, not a wait.
    pollfd socket{wl_display_get_fd(display_), POLLIN, 0};
    if (::poll(&socket, 1, 0) > 0 && (socket.revents & POLLIN)) {
        wl_display_read_events(display_);
    } else {
        // A prepared read must be finished or cancelled: while it is outstanding, the other
        // thread's wl_display_read_events waits for it.
        wl_display_cancel_read(display_);
    }
    // Also handles events that the connection's thread read into the default queue meanwhile.
    wl_display_dispatch_pending(display_);
}

wl_proxy* WaylandConnection::onAnnouncementQueue(void* proxy) const {
    auto* wrapper = static_cast<wl_proxy*>(wl_proxy_create_wrapper(proxy));
    // Set on the wrapper, so `proxy` keeps its own queue and a new object is on the announcement
    // queue from birth, before any event can reach it.
    wl_proxy_set_queue(wrapper, announcements_);
    return wrapper;
}

void WaylandConnection::onAnnouncementThread(const std::function<void()>& task) {
    // On the thread itself, waiting for a ticket would wait forever, as nobody else runs the
    // tasks.
    if (!thread_.joinable() || std::this_thread::get_id() == thread_.get_id()) {
        task();
        return;
    }
    std::unique_lock lock(tasksMutex_);
    tasks_.push_back(task);
    // With 4 tasks posted so far this one gets ticket 5 and waits for tasksDone_ to reach 5. The
    // count grows by whole batches and may jump from 3 to 7, hence the >= below.
    const std::uint64_t ticket = ++tasksPosted_;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wake_, &one, sizeof one);
    tasksRun_.wait(lock, [&] { return tasksDone_ >= ticket; });
}

bool WaylandConnection::syncAnnouncements() {
    if (!thread_.joinable()) return roundtrip();
    bool answered = false;
    // Run on the thread because that is where this queue is dispatched; `answered` can be captured
    // by reference since the call blocks until the task is done.
    onAnnouncementThread([&] { answered = wl_display_roundtrip_queue(display_, announcements_) >= 0; });
    return answered;
}

void WaylandConnection::runTasks() {
    std::vector<std::function<void()>> tasks;
    {
        std::lock_guard lock(tasksMutex_);
        // Taken out under the lock but run without it, so other threads can post meanwhile; their
        // tasks wait for the next pass.
        tasks.swap(tasks_);
    }
    if (tasks.empty()) return;
    for (const auto& task : tasks) task();
    {
        std::lock_guard lock(tasksMutex_);
        // Counted after the whole batch has run, so each poster in it waits for the last task too.
        tasksDone_ += tasks.size();
    }
    tasksRun_.notify_all();
}

void WaylandConnection::readOnThread() {
    // Reads every event as soon as it arrives and handles the announcement queue's at once,
    // in the compositor's order. The default queue's wait for the event loop, which is woken
    // for them; libwayland lets the two threads share the socket this way.
    bool broken = false;
    while (!stopping_) {
        // Must come before the read is prepared: a task may make a round trip, which reads the
        // socket and would wait for this thread's own unfinished read.
        runTasks();
        if (stopping_) break;
        if (!broken) {
            while (wl_display_prepare_read_queue(display_, announcements_) != 0)
                wl_display_dispatch_queue_pending(display_, announcements_);
            wl_display_flush(display_);
        }
        pollfd fds[2]{{wake_, POLLIN, 0}, {wl_display_get_fd(display_), POLLIN, 0}};
        // Once broken, only the eventfd is polled: a dead socket would be ready at every poll, yet
        // tasks and the stop must still get through.
        const int ready = ::poll(fds, broken ? 1 : 2, -1);
        if (fds[0].revents & POLLIN) {
            std::uint64_t count = 0;
            // Reading resets the counter, or poll would return at once forever. Several posts may
            // collapse into one wake-up, as runTasks takes the whole list.
            [[maybe_unused]] auto read = ::read(wake_, &count, sizeof count);
        }
        if (broken) continue;
        if (ready > 0 && fds[1].revents) {
            // A compositor that has gone leaves nothing more to read.
            if (wl_display_read_events(display_) < 0) broken = true;
            wakeEventLoop();
        } else {
            // Woken for a task or to stop, with nothing on the socket.
            wl_display_cancel_read(display_);
        }
        if (!broken && wl_display_dispatch_queue_pending(display_, announcements_) < 0) broken = true;
    }
}

void WaylandConnection::wakeEventLoop() {
    // At most one call is posted at a time, however many events arrive before the event loop runs
    // it.
    if (eventLoopWoken_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before dispatching, so that events read during the dispatch post another
            // call instead of being left in the queue.
            eventLoopWoken_ = false;
            wl_display_dispatch_pending(display_);
        },
        Qt::QueuedConnection);
}

}  // namespace vellumor::platform
