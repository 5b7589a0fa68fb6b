// Our own connection to the Wayland compositor, beside Qt's: the globals the backends
// need, and its events read on a thread of its own. Most objects' events are handled from
// the Qt event loop; those on the announcement queue are handled on that thread the moment
// they arrive, in the order the compositor sent them, however busy the event loop is.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct wl_display;
struct wl_event_queue;
struct wl_proxy;
struct wl_registry;
struct wl_seat;
struct wl_compositor;
struct wl_shm;
struct zwlr_layer_shell_v1;
struct zwp_virtual_keyboard_manager_v1;
struct org_kde_kwin_fake_input;

namespace vellumor::platform {

struct DataControlProtocol;

class WaylandConnection final : public QObject {
public:
    // The connection of this process, made on first use; null when no compositor answers on
    // WAYLAND_DISPLAY. Its events are handled by the event loop of the thread that calls
    // this first once a QCoreApplication exists.
    static WaylandConnection* shared();
    // A connection to the named display (a name in XDG_RUNTIME_DIR or an absolute path;
    // WAYLAND_DISPLAY when empty), with the globals already announced; null when it fails.
    static std::unique_ptr<WaylandConnection> open(const std::string& name = {});
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* display() const { return display_; }
    // Globals the compositor offers; null when it does not.
    wl_seat* seat() const { return seat_; }
    // Whether the seat has a keyboard (WL_SEAT_CAPABILITY_KEYBOARD) right now.
    bool seatHasKeyboard() const;
    // The data-control manager, the standard (ext) one when the compositor offers both, and
    // the protocol it speaks; null when neither is offered.
    wl_proxy* dataControl() const { return dataControl_; }
    const DataControlProtocol* dataControlProtocol() const { return dataControlProtocol_; }
    zwp_virtual_keyboard_manager_v1* virtualKeyboard() const { return virtualKeyboard_; }
    // KWin's fake input (version 4 or later, which types keys); KWin offers it only to a
    // program its desktop entry allows, and null again once KWin withdraws it.
    org_kde_kwin_fake_input* fakeInput() const { return fakeInput_; }
    // What a surface of our own that is no window needs: layer-shell (wlroots, KWin) places
    // it above the windows without giving it the keyboard. Null when not offered.
    wl_compositor* compositor() const { return compositor_; }
    wl_shm* shm() const { return shm_; }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_; }
    // Whether the compositor lists its windows to clients (foreign-toplevel). Not bound
    // here: a manager nobody listens to would collect a proxy for every window.
    bool offersForeignToplevels() const { return offersForeignToplevels_; }

    // The queue whose events are handled on the connection's thread as they are read: for
    // the objects whose events tell what happened when (a new selection, a window
    // activated), so that one can be judged against the other in the compositor's order.
    wl_event_queue* announcements() const { return announcements_; }
    // A stand-in for `proxy` whose new objects go on the announcement queue; release it with
    // wl_proxy_wrapper_destroy once they are made.
    wl_proxy* onAnnouncementQueue(void* proxy) const;
    // Runs `task` on the connection's thread and returns once it has run; objects on the
    // announcement queue are made and destroyed this way, so that none of their events is
    // being handled meanwhile.
    void onAnnouncementThread(const std::function<void()>& task);
    // Waits until every event the compositor sent so far to objects on the announcement
    // queue has been handled; false when the connection is broken.
    bool syncAnnouncements();

    // Sends the requests queued so far.
    void flush();
    // Waits until the compositor has handled every request sent so far and its answers
    // have been dispatched; false when the connection is broken.
    bool roundtrip();
    // Handles the events that have arrived, without waiting for more: what callers that
    // poll (rather than run the event loop) use to see changes.
    void dispatchArrived();
    bool isBroken() const;

private:
    explicit WaylandConnection(wl_display* display);
    void bindGlobal(std::uint32_t name, const char* interface, std::uint32_t version);
    void watchFromEventLoop();
    void readOnThread();
    void runTasks();
    void wakeEventLoop();

    static void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t version);
    static void onGlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    static void onSeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void onSeatName(void* data, wl_seat* seat, const char* name);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    std::uint32_t seatCapabilities_ = 0;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    wl_proxy* dataControl_ = nullptr;
    const DataControlProtocol* dataControlProtocol_ = nullptr;
    zwp_virtual_keyboard_manager_v1* virtualKeyboard_ = nullptr;
    org_kde_kwin_fake_input* fakeInput_ = nullptr;
    std::uint32_t fakeInputName_ = 0;
    bool offersForeignToplevels_ = false;
    bool watched_ = false;

    wl_event_queue* announcements_ = nullptr;
    int wake_ = -1;  // an event counter that wakes the thread for a task or to stop
    std::atomic<bool> stopping_{false};
    // Set while a call that handles the default queue's events is posted and has not run.
    std::atomic<bool> eventLoopWoken_{false};
    std::mutex tasksMutex_;
    std::condition_variable tasksRun_;
    std::vector<std::function<void()>> tasks_;
    std::uint64_t tasksPosted_ = 0, tasksDone_ = 0;
    std::thread thread_;
};

}  // namespace vellumor::platform
