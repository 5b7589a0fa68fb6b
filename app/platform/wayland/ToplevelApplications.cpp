/*
 * Keeps a list of windows up to date from foreign-toplevel events and answers queries from it. The
 * constructor binds the manager through its own registry; from then on the callbacks add, change
 * and remove entries on the connection's thread, while queries read them under the shared mutex.
 * Window events write pending values that "done" copies into the current ones. frontmost() and
 * running() use the confirmed values, frontAtAnnouncement() the pending ones.
 */
#include "app/platform/wayland/ToplevelApplications.h"

#include <wayland-client.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/platform/wayland/ViewIdentity.h"
#include "app/platform/wayland/WaylandConnection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace vellumor::platform {
namespace {

using Toplevel = ToplevelApplications::Toplevel;

// The highest version the listeners here cover. The bind takes the lower of this and the offer: an
// offer of 4 binds 3, an offer of 1 binds 1.
constexpr std::uint32_t protocolVersion = 3;

void onTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}

// A null or empty app id is stored as none, so readers have a single case for a nameless window.
void onAppID(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appID) {
    auto* toplevel = static_cast<Toplevel*>(data);
    std::lock_guard lock(*toplevel->mutex);
    toplevel->pendingAppID = appID && *appID ? std::optional<std::string>(appID) : std::nullopt;
}

void onOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

// The event carries the window's full set of states, so a set without "activated" clears the flag.
// The array's size is in bytes: 8 bytes hold two states.
void onState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* toplevel = static_cast<Toplevel*>(data);
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    const auto* end = begin + states->size / sizeof(std::uint32_t);
    std::lock_guard lock(*toplevel->mutex);
    toplevel->pendingActivated = std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}

// The pending values are copied, not moved: a later "done" after a state change alone must still
// find the app id.
void onDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    std::lock_guard lock(*toplevel->mutex);
    toplevel->appID = toplevel->pendingAppID;
    toplevel->activated = toplevel->pendingActivated;
}

void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// What a window's events have made current, or what they last told.
FrontView confirmed(const Toplevel& toplevel) { return {ViewFacts{toplevel.appID, {}, {}, 0}, toplevel.token}; }
FrontView latest(const Toplevel& toplevel) { return {ViewFacts{toplevel.pendingAppID, {}, {}, 0}, toplevel.token}; }

}  // namespace

ToplevelApplications::ToplevelApplications(WaylandConnection& connection) : connection_(connection) {
    // A manager of our own, bound from a registry of our own on the announcement queue: a
    // manager announces the windows that exist once, right after it is bound, so it must be
    // listened to from the start.
    connection_.onAnnouncementThread([this] {
        // Static because libwayland keeps the pointer to a listener rather than a copy of it.
        static constexpr wl_registry_listener registryListener{&onGlobal, &onGlobalRemove};
        // A proxy made through the wrapper inherits its queue, and so do the manager and windows
        // that descend from the registry. The wrapper itself is not needed after that.
        auto* display = reinterpret_cast<wl_display*>(connection_.onAnnouncementQueue(connection_.display()));
        registry_ = wl_display_get_registry(display);
        wl_proxy_wrapper_destroy(display);
        wl_registry_add_listener(registry_, &registryListener, this);
    });
    // The first round trip binds the manager, the second brings the windows and their state.
    connection_.syncAnnouncements();
    connection_.syncAnnouncements();
}

// The teardown runs where the events are handled, since the listeners hold raw pointers to this
// object and its entries. Each handle is destroyed before the entry its listener points to is
// freed.
ToplevelApplications::~ToplevelApplications() {
    connection_.onAnnouncementThread([this] {
        for (auto& toplevel : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
        toplevels_.clear();
        // Null when the protocol was not offered or onFinished() has already destroyed the
        // manager.
        if (manager_) {
            zwlr_foreign_toplevel_manager_v1_stop(manager_);
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        }
        if (registry_) wl_registry_destroy(registry_);
    });
    // The requests made above are only buffered until the connection is flushed.
    connection_.flush();
}

void ToplevelApplications::onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                    std::uint32_t version) {
    auto* self = static_cast<ToplevelApplications*>(data);
    // Only the first manager is bound; a second one would list the same windows again.
    if (self->manager_ || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0) return;
    static constexpr zwlr_foreign_toplevel_manager_v1_listener managerListener{&onToplevel, &onFinished};
    self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, protocolVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &managerListener, self);
}

void ToplevelApplications::onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

void ToplevelApplications::onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                                      zwlr_foreign_toplevel_handle_v1* handle) {
    auto* self = static_cast<ToplevelApplications*>(data);
    // The order is that of the protocol's events; onOutput stands twice, for entering and for
    // leaving an output.
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{
        &onTitle, &onAppID, &onOutput, &onOutput, &onState, &onDone, &onClosed, &onParent};
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->owner = self;
    toplevel->mutex = &self->mutex_;
    toplevel->handle = handle;
    // The entry's address stays valid as listener data: the vector moves the owning pointers when
    // it grows, not the entries.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, toplevel.get());
    std::lock_guard lock(self->mutex_);
    // Tokens count up from 1 and are not reused, so the token of a closed window matches no later
    // one.
    toplevel->token = self->nextToken_++;
    self->toplevels_.push_back(std::move(toplevel));
}

void ToplevelApplications::onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    // The compositor will announce nothing more; the windows known so far stay until closed.
    auto* self = static_cast<ToplevelApplications*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    self->manager_ = nullptr;
}

// The mutex belongs to the owner, so the lock outlives the entry erased under it. The entry must
// not be touched after the erase.
void ToplevelApplications::onClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* toplevel = static_cast<Toplevel*>(data);
    auto& toplevels = toplevel->owner->toplevels_;
    std::lock_guard lock(toplevel->owner->mutex_);
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    std::erase_if(toplevels, [toplevel](const auto& known) { return known.get() == toplevel; });
}

RunningApplication ToplevelApplications::describe(const ViewFacts& view, std::uint64_t token) {
    return runningApplication(entries_, view, token);
}

// The facts are copied under the lock and identified after it is released, so that looking up
// desktop entries does not hold up the event callbacks.
std::optional<RunningApplication> ToplevelApplications::frontmost() {
    std::optional<FrontView> front;
    {
        std::lock_guard lock(mutex_);
        const auto active = std::find_if(toplevels_.begin(), toplevels_.end(),
                                         [](const auto& toplevel) { return toplevel->activated; });
        if (active != toplevels_.end()) front = confirmed(**active);
    }
    if (!front) return std::nullopt;
    return describe(front->facts, front->windowToken);
}

std::optional<FrontView> ToplevelApplications::frontAtAnnouncement() {
    // A change of focus sends each window's new state at once and confirms it with "done"
    // a little later; a copy handled between the two was made with the new state already
    // in force. Events before the selection's in the stream are in, later ones are not.
    std::lock_guard lock(mutex_);
    // When focus goes from A to B and both states have arrived without a "done", A is still the
    // confirmed window, but B is returned here.
    for (const auto& toplevel : toplevels_)
        if (toplevel->pendingActivated) return latest(*toplevel);
    return std::nullopt;
}

std::optional<RunningApplication> ToplevelApplications::running(const std::string& bundleID) {
    std::vector<FrontView> windows;
    {
        std::lock_guard lock(mutex_);
        for (const auto& toplevel : toplevels_) windows.push_back(confirmed(*toplevel));
    }
    for (const FrontView& window : windows) {
        RunningApplication application = describe(window.facts, window.windowToken);
        if (application.bundleID && sameApplicationID(*application.bundleID, bundleID)) return application;
    }
    return std::nullopt;
}

// The lock is held across the request so that onClosed() cannot destroy the handle in between.
// True means that the request was sent, not that the compositor gave the window focus.
bool ToplevelApplications::activate(const RunningApplication& application) {
    if (!connection_.seat()) return false;
    std::lock_guard lock(mutex_);
    for (const auto& toplevel : toplevels_) {
        if (toplevel->token != application.windowToken) continue;
        zwlr_foreign_toplevel_handle_v1_activate(toplevel->handle, connection_.seat());
        connection_.flush();
        return true;
    }
    return false;
}

}  // namespace vellumor::platform
