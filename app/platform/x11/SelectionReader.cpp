#include "app/platform/x11/SelectionReader.h"

#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "app/platform/x11/ClipboardTargets.h"

namespace vellumor::platform {
namespace {

using Clock = std::chrono::steady_clock;

// Nothing on a clipboard is worth more than this; a larger transfer is abandoned.
constexpr std::size_t maxTransferBytes = 64u * 1024 * 1024;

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
    xcb_atom_t property = XCB_NONE;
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

    // Waits for an event that `wanted` accepts, until the deadline; other events are dropped
    // (this connection only listens to its own window).
    Reply<xcb_generic_event_t> waitFor(const std::function<bool(xcb_generic_event_t*)>& wanted,
                                       Clock::time_point deadline) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                Reply<xcb_generic_event_t> owned(event);
                if (wanted(event)) return owned;
            }
            if (xcb_connection_has_error(connection)) return nullptr;
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return nullptr;
            pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
            ::poll(&fd, 1, static_cast<int>(left.count()));
        }
    }

    Clock::time_point stepDeadline() const {
        return std::min(Clock::now() + bounds.silence, changeDeadline);
    }

    Reply<xcb_get_property_reply_t> takeProperty(std::size_t limit) {
        return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(
            connection,
            xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0,
                             static_cast<std::uint32_t>((limit + 3) / 4)),
            nullptr));
    }

    // What a value over its limit gives: nothing, or its first `limit` bytes (a list).
    std::optional<Bytes> overLimit(Bytes out, std::size_t limit, Over over) {
        // The rest is not wanted: the property goes now rather than at its next use.
        xcb_delete_property(connection, window, property);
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
        property = properties[nextProperty++ % properties.size()];
        xcb_delete_property(connection, window, property);
        xcb_convert_selection(connection, window, clipboard, target, property, XCB_CURRENT_TIME);
        xcb_flush(connection);
        auto notify = waitFor(
            [&](xcb_generic_event_t* event) {
                if ((event->response_type & 0x7f) != XCB_SELECTION_NOTIFY) return false;
                auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(event);
                return n->requestor == window && n->selection == clipboard && n->target == target &&
                       (n->property == property || n->property == XCB_NONE);
            },
            stepDeadline());
        if (!notify) {
            stalled = true;
            return std::nullopt;
        }
        if (reinterpret_cast<xcb_selection_notify_event_t*>(notify.get())->property == XCB_NONE)
            return std::nullopt;
        auto reply = takeProperty(limit);
        if (!reply) return std::nullopt;
        Bytes out;
        if (reply->type != incr) {
            append(out, reply.get());
            if (reply->bytes_after > 0 || out.size() > limit) return overLimit(std::move(out), limit, over);
            return out;
        }
        // A large value comes in pieces: each deletion asks the owner for the next one,
        // and an empty piece ends the transfer.
        for (;;) {
            auto next = waitFor(
                [&](xcb_generic_event_t* event) {
                    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
                    auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
                    return p->window == window && p->atom == property &&
                           p->state == XCB_PROPERTY_NEW_VALUE;
                },
                stepDeadline());
            if (!next) {
                stalled = true;
                return std::nullopt;
            }
            auto piece = takeProperty(maxTransferBytes);
            if (!piece || piece->bytes_after > 0) return std::nullopt;
            if (xcb_get_property_value_length(piece.get()) == 0) return out;
            append(out, piece.get());
            if (out.size() > limit) return overLimit(std::move(out), limit, over);
        }
    }
};

SelectionReader::SelectionReader(Bounds bounds) : d(std::make_unique<Impl>()) {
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
    d->window = xcb_generate_id(d->connection);
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(d->connection, XCB_COPY_FROM_PARENT, d->window, screens.data->root, 0, 0, 1,
                      1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                      &mask);
    d->clipboard = d->atom("CLIPBOARD");
    for (int i = 0; i < 16; ++i)
        d->properties.push_back(d->atom("VELLUMOR_SELECTION_" + std::to_string(i)));
    d->incr = d->atom("INCR");
    d->targetsAtom = d->atom("TARGETS");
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
    // Answers that arrived after an earlier read gave up belong to the old change.
    while (xcb_generic_event_t* stale = xcb_poll_for_event(d->connection)) std::free(stale);
}

std::optional<std::vector<std::string>> SelectionReader::targets() {
    if (!d->connection || d->stalled) return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
        d->connection, xcb_get_selection_owner(d->connection, d->clipboard), nullptr));
    if (!owner || owner->owner == XCB_NONE) return std::vector<std::string>{};
    // An owner may offer millions of targets; no application offers more than a few dozen.
    auto bytes = d->convert(d->targetsAtom, ClipboardTargets::maxTargets * sizeof(xcb_atom_t), Over::cut);
    if (!bytes) return std::nullopt;
    std::vector<xcb_atom_t> list(bytes->size() / sizeof(xcb_atom_t));
    std::copy_n(bytes->data(), list.size() * sizeof(xcb_atom_t),
                reinterpret_cast<std::uint8_t*>(list.data()));
    return d->atomNames(list);
}

std::optional<Bytes> SelectionReader::read(const std::string& target) {
    if (!d->connection || d->stalled) return std::nullopt;
    return d->convert(d->atom(target), maxTransferBytes, Over::abandon);
}

std::optional<std::uint32_t> SelectionReader::owner() {
    if (!d->connection) return std::nullopt;
    Reply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(d->connection, xcb_get_selection_owner(d->connection, d->clipboard), nullptr));
    if (!reply || reply->owner == XCB_NONE) return std::nullopt;
    return reply->owner;
}

}  // namespace vellumor::platform
