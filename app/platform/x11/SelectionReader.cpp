#include "app/platform/x11/SelectionReader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "app/platform/x11/ClipboardTargets.h"

namespace vellumor::platform {
namespace {

using Clock = std::chrono::steady_clock;

// An owner may offer millions of targets; no application offers more than a few dozen.
constexpr std::size_t targetListLimit = ClipboardTargets::maxTargets * sizeof(xcb_atom_t);
// How often a wait looks at the events taken in by another thread's sending.
constexpr std::chrono::milliseconds queueLook{5};
// Targets asked ahead for this many recent changes can be told apart, each by its own window.
constexpr std::size_t aheadWindowCount = 16;

enum class Over { abandon, cut };

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

}  // namespace

struct SelectionReader::Impl {
    Bounds bounds;
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = XCB_NONE;
    xcb_atom_t clipboard = XCB_NONE, incr = XCB_NONE, targetsAtom = XCB_NONE;
    // Each request names its own property, so an answer that arrives after its request
    // gave up is never taken for the answer to a later one.
    std::vector<xcb_atom_t> properties;
    std::size_t nextProperty = 0;
    // Targets asked ahead are written to a window of their change's own, so an answer, even
    // one that gives nothing, names the change it is for. Fixed once made: the watcher's
    // thread asks through them.
    std::array<xcb_window_t, aheadWindowCount> aheadWindows{};
    xcb_atom_t aheadProperty = XCB_NONE;
    // The request each window's targets were last asked with: an answer the X server sent
    // before that request is for an earlier change that used the window.
    std::array<std::atomic<std::uint32_t>, aheadWindowCount> aheadRequests{};
    // Answers to targets asked ahead that came while something else was awaited.
    std::map<xcb_window_t, Reply<xcb_generic_event_t>> aheadAnswers;
    Clock::time_point changeDeadline{};
    bool stalled = false;
    std::unordered_map<std::string, xcb_atom_t> atoms;
    std::unordered_map<xcb_atom_t, std::string> names;

    xcb_atom_t atom(const std::string& name) {
        if (auto it = atoms.find(name); it != atoms.end()) return it->second;
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
            nullptr));
        xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        if (a != XCB_NONE) {
            atoms[name] = a;
            names[a] = name;
        }
        return a;
    }

    // The names in a list of targets as an owner sent it; none without one.
    std::optional<std::vector<std::string>> targetNames(const std::optional<Bytes>& bytes);

    // The names of the offered atoms. The X server answers at once, but a hostile list can
    // be long: each unknown atom is asked once, all questions go out together, and no
    // answer is awaited after the change's deadline.
    std::vector<std::string> atomNames(const std::vector<xcb_atom_t>& list) {
        std::vector<xcb_atom_t> asked;
        std::vector<xcb_get_atom_name_cookie_t> cookies;
        std::unordered_set<xcb_atom_t> pending;
        for (xcb_atom_t a : list) {
            if (a == XCB_NONE || names.count(a) || !pending.insert(a).second) continue;
            asked.push_back(a);
            cookies.push_back(xcb_get_atom_name(connection, a));
        }
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            if (Clock::now() > changeDeadline) {
                for (std::size_t rest = i; rest < cookies.size(); ++rest)
                    xcb_discard_reply(connection, cookies[rest].sequence);
                break;
            }
            Reply<xcb_get_atom_name_reply_t> reply(xcb_get_atom_name_reply(connection, cookies[i], nullptr));
            if (!reply) continue;
            std::string name(xcb_get_atom_name_name(reply.get()),
                             static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
            names[asked[i]] = name;
            atoms[name] = asked[i];
        }
        std::vector<std::string> out;
        for (xcb_atom_t a : list)
            if (auto it = names.find(a); it != names.end()) out.push_back(it->second);
        return out;
    }

    static std::size_t aheadSlot(std::uint64_t serial) { return serial % aheadWindowCount; }

    // An event nobody awaits now: an answer to targets asked ahead is kept for its change,
    // anything else is dropped (this connection only listens to its own windows).
    void setAside(Reply<xcb_generic_event_t> event) {
        if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return;
        const xcb_window_t requestor = reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->requestor;
        if (std::find(aheadWindows.begin(), aheadWindows.end(), requestor) != aheadWindows.end())
            aheadAnswers[requestor] = std::move(event);
    }

    // Waits for an event that `wanted` accepts, until the deadline; others are set aside.
    Reply<xcb_generic_event_t> waitFor(const std::function<bool(xcb_generic_event_t*)>& wanted,
                                       Clock::time_point deadline) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                Reply<xcb_generic_event_t> owned(event);
                if (wanted(event)) return owned;
                setAside(std::move(owned));
            }
            if (xcb_connection_has_error(connection)) return nullptr;
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return nullptr;
            // The watcher's thread asks targets ahead on this connection, and sending may
            // take in what has arrived: the socket then stays quiet though an event waits.
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(std::min(left, queueLook).count()));
        }
    }

    Clock::time_point stepDeadline() const {
        return std::min(Clock::now() + bounds.silence, changeDeadline);
    }

    // Where one answer is written: a window of ours and a property on it.
    struct Place {
        xcb_window_t window;
        xcb_atom_t property;
    };

    Reply<xcb_get_property_reply_t> takeProperty(Place place, std::size_t limit) {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 1, place.window, place.property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             static_cast<std::uint32_t>((limit + 3) / 4)),
            nullptr));
    }

    // What a value over its limit gives: nothing, or its first `limit` bytes (a list).
    std::optional<Bytes> overLimit(Place place, Bytes out, std::size_t limit, Over over) {
        // The rest is not wanted: the property goes now rather than at its next use.
        xcb_delete_property(connection, place.window, place.property);
        if (over == Over::abandon) return std::nullopt;
        out.resize(std::min(out.size(), limit));
        return out;
    }

    static void append(Bytes& out, xcb_get_property_reply_t* reply) {
        auto* bytes = static_cast<const std::uint8_t*>(xcb_get_property_value(reply));
        auto length = static_cast<std::size_t>(xcb_get_property_value_length(reply));
        out.insert(out.end(), bytes, bytes + length);
    }

    std::optional<Bytes> convert(xcb_atom_t target, std::size_t limit, Over over) {
        if (stalled || target == XCB_NONE) return std::nullopt;
        const Place place{window, properties[nextProperty++ % properties.size()]};
        xcb_delete_property(connection, place.window, place.property);
        const xcb_void_cookie_t request =
            xcb_convert_selection(connection, place.window, clipboard, target, place.property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        return receive(place, target, request.sequence, limit, over);
    }

    // The answer to the request numbered `request`, for `target` written to `place`.
    std::optional<Bytes> receive(Place place, xcb_atom_t target, std::uint32_t request, std::size_t limit, Over over) {
        auto answers = [&](xcb_generic_event_t* event) {
            if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event);
            // Every event carries the number of our last request the server had handled.
            const bool afterRequest = static_cast<std::int32_t>(event->full_sequence - request) >= 0;
            return afterRequest && n->requestor == place.window && n->selection == clipboard &&
                   n->target == target && (n->property == place.property || n->property == XCB_NONE);
        };
        Reply<xcb_generic_event_t> notify;
        if (auto early = aheadAnswers.find(place.window); early != aheadAnswers.end()) {
            if (answers(early->second.get())) notify = std::move(early->second);
            aheadAnswers.erase(early);
        }
        if (!notify) notify = waitFor(answers, stepDeadline());
        if (!notify) {
            stalled = true;
            return std::nullopt;
        }
        if (reinterpret_cast<xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE)
            return std::nullopt;
        auto reply = takeProperty(place, limit);
        if (!reply) return std::nullopt;
        Bytes out;
        if (reply->type != incr) {
            append(out, reply.get());
            if (reply->bytes_after > 0 || out.size() > limit) return overLimit(place, std::move(out), limit, over);
            return out;
        }
        // A large value comes in pieces: each deletion asks the owner for the next one,
        // and an empty piece ends the transfer.
        for (;;) {
            auto next = waitFor(
                [&](xcb_generic_event_t* event) {
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                    auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    return p->window == place.window && p->atom == place.property &&
                           p->state == XCB_PROPERTY_NEW_VALUE;
                },
                stepDeadline());
            if (!next) {
                stalled = true;
                return std::nullopt;
            }
            auto piece = takeProperty(place, ClipboardTargets::largestValue);
            if (!piece || piece->bytes_after > 0) return std::nullopt;
            if (xcb_get_property_value_length(piece.get()) == 0) return out;
            append(out, piece.get());
            if (out.size() > limit) return overLimit(place, std::move(out), limit, over);
        }
    }
};

SelectionReader::SelectionReader(Bounds bounds, Selection which) : d(std::make_unique<Impl>()) {
    d->bounds = bounds;
    int screenNumber = 0;
    d->connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(d->connection)) {
        xcb_disconnect(d->connection);
        d->connection = nullptr;
        return;
    }
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(d->connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    auto newWindow = [&] {
        const xcb_window_t window = xcb_generate_id(d->connection);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(d->connection, XCB_COPY_FROM_PARENT, window, screens.data->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        return window;
    };
    d->window = newWindow();
    for (xcb_window_t& ahead : d->aheadWindows) ahead = newWindow();
    d->clipboard = d->atom(which == Selection::primary ? "PRIMARY" : "CLIPBOARD");
    for (int i = 0; i < 16; ++i)
        d->properties.push_back(d->atom("VELLUMOR_SELECTION_" + std::to_string(i)));
    d->incr = d->atom("INCR");
    d->targetsAtom = d->atom("TARGETS");
    d->aheadProperty = d->atom("VELLUMOR_TARGETS");
    beginChange();
}

SelectionReader::~SelectionReader() {
    if (d->connection) xcb_disconnect(d->connection);
}

bool SelectionReader::isConnected() const { return d->connection != nullptr; }

void SelectionReader::beginChange() {
    d->stalled = false;
    d->changeDeadline = Clock::now() + d->bounds.total;
    if (!d->connection) return;
    // Answers that arrived after an earlier read gave up belong to the old change; those
    // to targets asked ahead belong to the changes they were asked for.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(d->connection)) d->setAside(Reply<xcb_generic_event_t>(stale));
}

std::optional<std::vector<std::string>> SelectionReader::targets() {
    if (!d->connection || d->stalled) return std::nullopt;
    return d->targetNames(d->convert(d->targetsAtom, targetListLimit, Over::cut));
}

void SelectionReader::askTargetsAhead(std::uint64_t serial) {
    if (!d->connection) return;
    // Only what never changes once made is used here: this runs on another thread.
    const std::size_t slot = Impl::aheadSlot(serial);
    const xcb_window_t window = d->aheadWindows[slot];
    xcb_delete_property(d->connection, window, d->aheadProperty);
    const xcb_void_cookie_t request =
        xcb_convert_selection(d->connection, window, d->clipboard, d->targetsAtom, d->aheadProperty, XCB_CURRENT_TIME);
    d->aheadRequests[slot] = request.sequence;
    xcb_flush(d->connection);
}

std::optional<std::vector<std::string>> SelectionReader::targetsAskedAhead(std::uint64_t serial) {
    if (!d->connection || d->stalled) return std::nullopt;
    const std::size_t slot = Impl::aheadSlot(serial);
    return d->targetNames(d->receive({d->aheadWindows[slot], d->aheadProperty}, d->targetsAtom,
                                     d->aheadRequests[slot].load(), targetListLimit, Over::cut));
}

std::optional<std::vector<std::string>> SelectionReader::Impl::targetNames(const std::optional<Bytes>& bytes) {
    if (!bytes) return std::nullopt;
    std::vector<xcb_atom_t> list(bytes->size() / sizeof(xcb_atom_t));
    std::copy_n(bytes->data(), list.size() * sizeof(xcb_atom_t),
                reinterpret_cast<std::uint8_t*>(list.data()));
    return atomNames(list);
}

std::optional<Bytes> SelectionReader::read(const std::string& target) {
    if (!d->connection || d->stalled) return std::nullopt;
    return d->convert(d->atom(target), ClipboardTargets::largestValue, Over::abandon);
}

std::optional<std::uint32_t> SelectionReader::owner() {
    if (!d->connection) return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(d->connection, xcb_get_selection_owner(d->connection, d->clipboard), nullptr));
    if (!reply || reply->owner == XCB_NONE) return std::nullopt;
    return reply->owner;
}

}  // namespace vellumor::platform
