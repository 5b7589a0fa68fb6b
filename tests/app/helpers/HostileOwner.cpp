// A clipboard owner written against the bare X protocol, for tests that must see what a
// clipboard reader asks for and how it copes with an owner that behaves badly.
//
//   hostile_owner [OPTIONS] TARGET VALUE ...     (VALUE "@FILE" offers the file's bytes)
//     --silent          never answer a request (not even for TARGETS)
//     --garbage         answer every request with bytes of a wrong type and format
//     --refuse          answer every request with nothing, as an owner that has nothing
//     --delay MS        wait MS milliseconds before answering each request
//     --big TARGET:N    offer TARGET holding N bytes of text, sent in pieces (INCR)
//     --churn HZ:SECS   offer "churn 1", "churn 2", ... changing HZ times a second for SECS
//                       seconds, then "churn done"; every change makes a new owner window
//
// Prints "ready" once it owns the clipboard, "requested TARGET" for every request it
// receives, "churned N" when churning ends and "lost" when another client takes over (then
// it ends). Output is flushed line by line.
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Set at the start of main, before the functions below are called: they all talk to the server
// through this one connection.
xcb_connection_t* connection = nullptr;
xcb_window_t root = XCB_NONE;

xcb_atom_t atom(const std::string& name) {
    // xcb hands out replies allocated with malloc, so they are released with free. Passing no
    // place for an error means that a failed request shows up as a null reply, which becomes
    // XCB_NONE below.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection,
                              xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()),
                              nullptr),
        &std::free);
    return reply ? reply->atom : XCB_NONE;
}

std::string atomName(xcb_atom_t a) {
    std::unique_ptr<xcb_get_atom_name_reply_t, decltype(&std::free)> reply(
        xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, a), nullptr), &std::free);
    // An atom the server doesn't know still gives a printable name, so the log line for a request
    // is never dropped.
    if (!reply) return "?";
    // The name in the reply has no terminating zero; its length comes separately.
    return std::string(xcb_get_atom_name_name(reply.get()),
                       static_cast<std::size_t>(xcb_get_atom_name_name_length(reply.get())));
}

void say(const std::string& line) {
    std::printf("%s\n", line.c_str());
    // Output to a pipe is buffered in blocks, so without the flush a test waiting for "ready"
    // would not see it in time.
    std::fflush(stdout);
}

// A piece-by-piece transfer in progress: the requestor deletes the property to ask for more.
struct Transfer {
    xcb_window_t requestor;
    xcb_atom_t property;
    // The type of the pieces, which is the requested target; the first property, which announces
    // the transfer, has the type INCR instead.
    xcb_atom_t type;
    // Shared with the offer, so a transfer under way keeps its bytes when churning replaces the
    // offered value.
    std::shared_ptr<const std::string> value;
    // Bytes already handed over, and so the offset of the next piece.
    std::size_t sent = 0;
    // Set once the empty piece that ends the transfer has been written.
    bool finished = false;
};

struct Owner {
    std::map<xcb_atom_t, std::shared_ptr<const std::string>> offered;
    std::vector<xcb_atom_t> order;
    bool silent = false;
    bool garbage = false;
    bool refuse = false;
    std::chrono::milliseconds delay{0};
    std::vector<Transfer> transfers;
    std::vector<xcb_window_t> windows;  // the current owner window is the last
    xcb_atom_t clipboard = XCB_NONE, targets = XCB_NONE, timestamp = XCB_NONE, incr = XCB_NONE,
               stamp = XCB_NONE;
    // Size of one piece of a transfer. Main lowers this and the limit below it to fit the server's
    // request size.
    std::size_t chunk = 256 * 1024;
    std::size_t incrAbove = 256 * 1024;
    // How many extra entries pad the answer to TARGETS, for a reader facing a very long list.
    std::size_t fillerTargets = 0;

    void offer(const std::string& target, std::string value) {
        const xcb_atom_t a = atom(target);
        // Offering a target again replaces its value but keeps its place, so churning doesn't make
        // the list grow.
        if (!offered.count(a)) order.push_back(a);
        offered[a] = std::make_shared<const std::string>(std::move(value));
    }

    xcb_window_t newWindow() {
        const xcb_window_t window = xcb_generate_id(connection);
        // Without this mask the server would not report the property change that serverTime waits
        // for.
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        windows.push_back(window);
        return window;
    }

    // A server time for the ownership, from a property change on our own window.
    xcb_timestamp_t serverTime(xcb_window_t window) {
        // Appending nothing leaves the property's value as it is, but still produces a
        // notification that carries the server's time.
        xcb_change_property(connection, XCB_PROP_MODE_APPEND, window, stamp, XCB_ATOM_STRING, 8, 0, nullptr);
        // Requests wait in a buffer until flushed; waiting for the event without this could block
        // forever.
        xcb_flush(connection);
        for (;;) {
            xcb_generic_event_t* event = xcb_wait_for_event(connection);
            // A null event means the connection is broken, so no time will ever come.
            if (!event) std::exit(1);
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (p->window == window && p->atom == stamp) return p->time;
            }
            // Other events can arrive before ours, such as requests to the current owner window
            // while churning; they are served here, not dropped.
            handle(event);
        }
    }

    // Makes a new window the owner and returns whether the server confirms it. The new window
    // takes over before the old ones are destroyed, because destroying the owner would leave the
    // clipboard without one for a moment.
    bool takeClipboard() {
        const xcb_window_t window = newWindow();
        const xcb_timestamp_t time = serverTime(window);
        // This request has no reply, and the server silently ignores it if the time is older than
        // the last change of owner. Hence the real server time, and the question that follows.
        xcb_set_selection_owner(connection, window, clipboard, time);
        std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> reply(
            xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, clipboard), nullptr),
            &std::free);
        // Earlier owner windows go once the new one owns the clipboard.
        while (windows.size() > 1) {
            xcb_destroy_window(connection, windows.front());
            windows.erase(windows.begin());
        }
        xcb_flush(connection);
        return reply && reply->owner == window;
    }

    // Tells the requestor that its request is dealt with. The property must be written before
    // this, as the requestor may read it at once; XCB_NONE as the property means a refusal. The
    // other fields repeat the request so the requestor can match the two.
    void notify(const xcb_selection_request_event_t& request, xcb_atom_t property) {
        xcb_selection_notify_event_t event{};
        event.response_type = XCB_SELECTION_NOTIFY;
        event.time = request.time;
        event.requestor = request.requestor;
        event.selection = request.selection;
        event.target = request.target;
        event.property = property;
        xcb_send_event(connection, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&event));
    }

    void answer(const xcb_selection_request_event_t& request) {
        const xcb_atom_t property = request.property == XCB_NONE ? request.target : request.property;
        if (refuse) return notify(request, XCB_NONE);
        if (garbage) {
            // Bytes that fit no target: an odd length, typed as a number list of another size.
            std::string junk(4099, '\0');
            std::uint32_t seed = 2463534242u ^ request.target;
            for (char& c : junk) {
                seed ^= seed << 13;
                seed ^= seed >> 17;
                seed ^= seed << 5;
                c = static_cast<char>(seed);
            }
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_INTEGER, 16, static_cast<std::uint32_t>(junk.size() / 2), junk.data());
            return notify(request, property);
        }
        if (request.target == targets) {
            std::vector<xcb_atom_t> list{targets, timestamp};
            list.insert(list.end(), order.begin(), order.end());
            // The X server's predefined atoms (1 to 68) name things no clipboard holds.
            for (std::size_t i = 0; i < fillerTargets; ++i) list.push_back(static_cast<xcb_atom_t>(1 + i % 68));
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, XCB_ATOM_ATOM,
                                32, static_cast<std::uint32_t>(list.size()), list.data());
            return notify(request, property);
        }
        if (request.target == timestamp) {
            const std::uint32_t time = XCB_CURRENT_TIME;
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property,
                                XCB_ATOM_INTEGER, 32, 1, &time);
            return notify(request, property);
        }
        auto found = offered.find(request.target);
        if (found == offered.end()) return notify(request, XCB_NONE);
        const std::string& value = *found->second;
        if (value.size() <= incrAbove) {
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target,
                                8, static_cast<std::uint32_t>(value.size()), value.data());
            return notify(request, property);
        }
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(connection, request.requestor, XCB_CW_EVENT_MASK, &mask);
        const auto size = static_cast<std::uint32_t>(value.size());
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, request.requestor, property, incr, 32, 1, &size);
        transfers.push_back(Transfer{request.requestor, property, request.target, found->second});
        notify(request, property);
    }

    // Writes the next piece for the transfer whose property was deleted. With pieces of 262144
    // bytes, a value of 600000 goes out as 262144, 262144 and 75712 bytes. The deletion after that
    // gets an empty piece, which tells the reader that the value is complete.
    void continueTransfer(const xcb_property_notify_event_t& event) {
        for (Transfer& transfer : transfers) {
            // One requestor may have several transfers running on different properties, so both
            // window and property must match. Deletions that belong to no transfer match nothing
            // and are ignored.
            if (transfer.finished || transfer.requestor != event.window || transfer.property != event.atom) continue;
            const std::size_t size = std::min(chunk, transfer.value->size() - transfer.sent);
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, transfer.requestor, transfer.property,
                                transfer.type, 8, static_cast<std::uint32_t>(size),
                                transfer.value->data() + transfer.sent);
            transfer.sent += size;
            if (size == 0) transfer.finished = true;
            break;
        }
        // Removed after the loop, since erasing inside it would invalidate the iteration.
        std::erase_if(transfers, [](const Transfer& t) { return t.finished; });
    }

    // Returns false when the clipboard went to another client.
    bool handle(xcb_generic_event_t* event) {
        switch (event->response_type & 0x7f) {
        case XCB_SELECTION_REQUEST: {
            auto* request = reinterpret_cast<xcb_selection_request_event_t*>(event);
            say("requested " + atomName(request->target));
            std::this_thread::sleep_for(delay);
            if (!silent) answer(*request);
            xcb_flush(connection);
            return true;
        }
        case XCB_PROPERTY_NOTIFY: {
            auto* p = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (p->state == XCB_PROPERTY_DELETE) continueTransfer(*p);
            xcb_flush(connection);
            return true;
        }
        case XCB_SELECTION_CLEAR: {
            auto* clear = reinterpret_cast<xcb_selection_clear_event_t*>(event);
            // Our own older windows lose it to our newer ones while churning.
            return !windows.empty() && clear->owner != windows.back();
        }
        default:
            return true;
        }
    }
};

xcb_window_t activeWindow() {
    // Looked up at the first call, when the connection exists, and then kept, because
    // waitUntilActive calls this repeatedly.
    static const xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, root, active, XCB_ATOM_WINDOW, 0, 1),
                               nullptr),
        &std::free);
    // A missing property comes back as a reply with an empty value, so the length is checked
    // before the window is read from it.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4) return XCB_NONE;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

// Asks the window manager to give the focus to a window, as a pager does.
void activate(xcb_window_t window) {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    // The source of the request as window managers define it: 2 stands for a pager, whose requests
    // they tend to follow more readily than an application's.
    message.data.data32[0] = 2;
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Goes to the root window with these masks because that is where a window manager listens for
    // such requests.
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

// Polls until the window manager names the window as active, and gives up after five seconds, for
// instance when no window manager is running.
bool waitUntilActive(xcb_window_t window) {
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (activeWindow() != window) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A plain top-level window of the given class, without a process id of its own claim.
xcb_window_t showWindow(const std::string& className) {
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 200, 100, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    std::string instance = className;
    // The cast matters for bytes above 127: tolower is undefined for negative values, which a
    // plain char may hold.
    for (char& c : instance) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // WM_CLASS holds two strings, each with its own terminating zero. For "Foo" that is "foo",
    // zero, "Foo", zero: 8 bytes, all counted by size().
    const std::string wmClass = instance + '\0' + className + '\0';
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(wmClass.size()), wmClass.data());
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(className.size()), className.data());
    xcb_map_window(connection, window);
    xcb_flush(connection);
    return window;
}

std::string readFile(const std::string& path) {
    // Binary mode, so the bytes are offered exactly as they are in the file.
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Gives exactly the requested number of bytes by repeating a line of 65 and cutting the last one
// short: 100 bytes are one whole line and 35 bytes of the next. The text is plain ASCII, so the
// cut can't split a character.
std::string bigText(std::size_t size) {
    static const std::string line = "0123456789 abcdefghijklmnopqrstuvwxyz ABCDEFGHIJKLMNOPQRSTUVWXYZ\n";
    std::string out;
    out.reserve(size);
    while (out.size() < size) out.append(line, 0, std::min(line.size(), size - out.size()));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    Owner owner;
    owner.clipboard = atom("CLIPBOARD");
    owner.targets = atom("TARGETS");
    owner.timestamp = atom("TIMESTAMP");
    owner.incr = atom("INCR");
    owner.stamp = atom("HOSTILE_OWNER_STAMP");
    owner.incrAbove = std::min<std::size_t>(owner.incrAbove, xcb_get_maximum_request_length(connection) * 4 / 2);
    owner.chunk = owner.incrAbove;

    std::optional<std::pair<int, int>> churn;
    std::optional<std::string> windowClass;
    std::optional<xcb_window_t> front;
    std::optional<std::pair<xcb_window_t, int>> focusAfter;
    bool stay = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--silent") {
            owner.silent = true;
        } else if (argument == "--garbage") {
            owner.garbage = true;
        } else if (argument == "--refuse") {
            owner.refuse = true;
        } else if (argument == "--delay" && i + 1 < argc) {
            owner.delay = std::chrono::milliseconds(std::stoi(argv[++i]));
        } else if (argument == "--big" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const auto colon = spec.rfind(':');
            owner.offer(spec.substr(0, colon), bigText(std::stoull(spec.substr(colon + 1))));
        } else if (argument == "--churn" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const auto colon = spec.find(':');
            churn = std::pair{std::stoi(spec.substr(0, colon)), std::stoi(spec.substr(colon + 1))};
        } else if (argument == "--stay") {
            stay = true;
        } else if (argument == "--targets" && i + 1 < argc) {
            owner.fillerTargets = std::stoull(argv[++i]);
        } else if (argument == "--window" && i + 1 < argc) {
            windowClass = argv[++i];
        } else if (argument == "--front" && i + 1 < argc) {
            front = static_cast<xcb_window_t>(std::stoul(argv[++i], nullptr, 0));
        } else if (argument == "--focus-after" && i + 1 < argc) {
            const std::string spec = argv[++i];
            const auto colon = spec.rfind(':');
            focusAfter = std::pair{static_cast<xcb_window_t>(std::stoul(spec.substr(0, colon), nullptr, 0)),
                                   std::stoi(spec.substr(colon + 1))};
        } else if (i + 1 < argc && argument.rfind("--", 0) != 0) {
            const std::string value = argv[++i];
            owner.offer(argument, value.rfind('@', 0) == 0 ? readFile(value.substr(1)) : value);
        } else {
            std::fprintf(stderr, "unknown argument %s\n", argument.c_str());
            return 2;
        }
    }

    // One X request holds the whole list of targets.
    const std::size_t maxList = xcb_get_maximum_request_length(connection) - 64 - owner.order.size();
    owner.fillerTargets = std::min(owner.fillerTargets, maxList);
    if (windowClass) {
        const xcb_window_t window = showWindow(*windowClass);
        if (!waitUntilActive(window)) {
            std::fprintf(stderr, "the window did not get the focus\n");
            return 1;
        }
        say("window " + std::to_string(window));
    }
    if (front) {
        activate(*front);
        if (!waitUntilActive(*front)) {
            std::fprintf(stderr, "the other window did not get the focus\n");
            return 1;
        }
    }

    auto churnText = [](int n) { return "churn " + std::to_string(n); };
    if (churn) {
        owner.offer("UTF8_STRING", churnText(1));
        owner.offer("text/plain;charset=utf-8", churnText(1));
    }
    if (!owner.takeClipboard()) {
        std::fprintf(stderr, "could not take the clipboard\n");
        return 1;
    }
    if (focusAfter) {
        std::this_thread::sleep_for(std::chrono::milliseconds(focusAfter->second));
        activate(focusAfter->first);
        say("focus moved");
    }
    say("ready");

    int changes = 1;
    const Clock::time_point churnEnd = churn ? Clock::now() + std::chrono::seconds(churn->second) : Clock::now();
    const auto period = churn ? std::chrono::microseconds(1'000'000 / std::max(1, churn->first))
                              : std::chrono::microseconds(0);
    Clock::time_point nextChange = Clock::now() + period;
    bool churning = churn.has_value();

    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
            if (!owner.handle(event)) {
                say("lost");
                if (stay) continue;
                xcb_disconnect(connection);
                return 0;
            }
        }
        if (xcb_connection_has_error(connection)) return 1;
        int timeout = -1;
        if (churning) {
            const Clock::time_point now = Clock::now();
            if (now >= nextChange) {
                const bool last = now >= churnEnd;
                const std::string text = last ? std::string("churn done") : churnText(++changes);
                owner.offer("UTF8_STRING", text);
                owner.offer("text/plain;charset=utf-8", text);
                owner.takeClipboard();
                // Late is not made up for: each content stays at least a period, as a
                // person's copies would.
                nextChange = std::max(nextChange + period, now + period);
                if (last) {
                    churning = false;
                    say("churned " + std::to_string(changes));
                }
                continue;
            }
            timeout = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(nextChange - now).count());
        }
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&fd, 1, timeout);
    }
}
