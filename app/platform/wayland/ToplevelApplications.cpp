/*
 * Keeps a list of the compositor's windows, fed by foreign-toplevel events, and answers from it
 * which application is active, whether a given one is running, and which window to raise. The
 * constructor binds the manager; each window it announces becomes a Toplevel record that serves as
 * the data of that window's listener until it closes. The queries dispatch no events themselves,
 * so the list is as fresh as the last dispatch on the connection. A window's token leads from a
 * returned application back to its window in activate().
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

// The newest version the handle listener covers: its last entry, parent, came with version 3. A
// compositor offering 2 is bound at 2.
constexpr std::uint32_t protocolVersion = 3;

// Ignored, but the listener table still needs an entry: libwayland aborts the program when an
// event meets a null one.
void onTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}

void onAppID(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appID) {
    auto* toplevel = static_cast<Toplevel*>(data);
    // An empty id is stored as none, so later code has a single form of "no app id".
    toplevel->pendingAppID = appID && *appID ? std::optional<std::string>(appID) : std::nullopt;
}

void onOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

void onState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
    auto* toplevel = static_cast<Toplevel*>(data);
    // The event carries the full set of states, so a missing "activated" clears the flag. The
    // array's size is in bytes: 8 bytes hold two states.
    const auto* begin = static_cast<const std::uint32_t*>(states->data);
    const auto* end = begin + states->size / sizeof(std::uint32_t);
    toplevel->pendingActivated = std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
}

// Id and activation change together here, so a query never sees half of one window's update.
void onDone(void* data, zwlr_foreign_toplevel_handle_v1*) {
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->appID = toplevel->pendingAppID;
    toplevel->activated = toplevel->pendingActivated;
}

void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

}  // namespace

ToplevelApplications::ToplevelApplications(WaylandConnection& connection) : connection_(connection) {
    // A manager of our own, bound from a registry of our own: a manager announces the
    // windows that exist once, right after it is bound, so it must be listened to from
    // the start.
    static constexpr wl_registry_listener registryListener{&onGlobal, &onGlobalRemove};
    registry_ = wl_display_get_registry(connection_.display());
    wl_registry_add_listener(registry_, &registryListener, this);
    // The first round trip binds the manager, the second brings the windows and their state.
    connection_.roundtrip();
    connection_.roundtrip();
}

ToplevelApplications::~ToplevelApplications() {
    for (auto& toplevel : toplevels_) zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    // Null when the protocol is not offered or after onFinished, which has already destroyed the
    // manager.
    if (manager_) {
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }
    if (registry_) wl_registry_destroy(registry_);
    // The destroy requests above are only queued, and the connection lives on; this sends them
    // now.
    connection_.flush();
}

void ToplevelApplications::onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                                    std::uint32_t version) {
    auto* self = static_cast<ToplevelApplications*>(data);
    // The first matching global wins while a manager is held.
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
    static constexpr zwlr_foreign_toplevel_handle_v1_listener handleListener{
        &onTitle, &onAppID, &onOutput, &onOutput, &onState, &onDone, &onClosed, &onParent};
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->owner = self;
    toplevel->handle = handle;
    // Tokens count up and are not reused, so the token of a closed window matches nothing instead
    // of a newer window.
    toplevel->token = self->nextToken_++;
    // The listener keeps this raw pointer. It survives growth of the vector, which moves the
    // unique_ptrs and not the records they own.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &handleListener, toplevel.get());
    self->toplevels_.push_back(std::move(toplevel));
}

void ToplevelApplications::onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager) {
    // The compositor will announce nothing more; the windows known so far stay until closed.
    auto* self = static_cast<ToplevelApplications*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    // Keeps the destructor from stopping and destroying the manager a second time.
    self->manager_ = nullptr;
}

void ToplevelApplications::onClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
    auto* toplevel = static_cast<Toplevel*>(data);
    auto& toplevels = toplevel->owner->toplevels_;
    zwlr_foreign_toplevel_handle_v1_destroy(handle);
    // This frees the record, so nothing may use toplevel afterwards.
    std::erase_if(toplevels, [toplevel](const auto& known) { return known.get() == toplevel; });
}

RunningApplication ToplevelApplications::describe(const Toplevel& toplevel) {
    // This protocol gives neither window class nor process, so the app id alone decides.
    const Identification found = identifyView(entries_, ViewFacts{toplevel.appID, {}, {}, 0});
    RunningApplication application;
    application.bundleID = found.bundleID;
    application.name = found.name;
    application.windowToken = toplevel.token;
    return application;
}

std::optional<RunningApplication> ToplevelApplications::frontmost() {
    for (const auto& toplevel : toplevels_)
        if (toplevel->activated) return describe(*toplevel);
    return std::nullopt;
}

std::optional<RunningApplication> ToplevelApplications::running(const std::string& bundleID) {
    // The first match in the order of announcement wins; windows without an identified application
    // are skipped.
    for (const auto& toplevel : toplevels_) {
        RunningApplication application = describe(*toplevel);
        if (application.bundleID && sameApplicationID(*application.bundleID, bundleID)) return application;
    }
    return std::nullopt;
}

// True means the request was sent, not that the compositor granted the focus. False means there is
// no seat, which the request needs, or the window has closed since.
bool ToplevelApplications::activate(const RunningApplication& application) {
    if (!connection_.seat()) return false;
    for (const auto& toplevel : toplevels_) {
        if (toplevel->token != application.windowToken) continue;
        zwlr_foreign_toplevel_handle_v1_activate(toplevel->handle, connection_.seat());
        connection_.flush();
        return true;
    }
    return false;
}

}  // namespace vellumor::platform
