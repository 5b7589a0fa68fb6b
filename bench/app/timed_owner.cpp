// A clipboard owner that keeps time: it takes the CLIPBOARD with one text after another,
// a given gap apart, answers every request as a plain text owner does, and logs the
// monotonic time of each ownership and of each SelectionRequest it receives. Given the
// running program's socket, it also asks after each copy how many entries the program
// holds, and logs when the new one is there.
//
// Usage: timed_owner --copies N --gap-ms MS --prefix TEXT --log FILE
//                    [--jitter-ms MS] [--socket PATH] [--hold-ms MS]
// A jitter adds up to that much at random to each gap, so that copies do not fall in step
// with a program that looks at the clipboard at a fixed rate.
// Log lines, times in nanoseconds of CLOCK_MONOTONIC, I counting copies from 1:
//   own I TIME | request I TARGET TIME | memory I TIME | lost I TIME
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

std::int64_t now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

struct Options {
    int copies = 1;
    int gapMs = 100;
    int jitterMs = 0;
    int holdMs = 1000;
    std::string prefix = "timed copy";
    std::string log;
    std::string socket;
};

std::optional<Options> parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string name = argv[i], value = argv[i + 1];
        if (name == "--copies") options.copies = std::atoi(value.c_str());
        else if (name == "--gap-ms") options.gapMs = std::atoi(value.c_str());
        else if (name == "--jitter-ms") options.jitterMs = std::atoi(value.c_str());
        else if (name == "--hold-ms") options.holdMs = std::atoi(value.c_str());
        else if (name == "--prefix") options.prefix = value;
        else if (name == "--log") options.log = value;
        else if (name == "--socket") options.socket = value;
        else return std::nullopt;
    }
    if (argc % 2 == 0 || options.log.empty() || options.copies < 1) return std::nullopt;
    return options;
}

// The log, written by the X thread and the counting thread, printed at the end.
struct Log {
    std::mutex mutex;
    std::vector<std::string> lines;
    void add(std::string line) {
        std::lock_guard lock(mutex);
        lines.push_back(std::move(line));
    }
};

// How many entries the program holds, asked as `vellumor --count` does; -1 without answer.
long long askCount(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    long long count = -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::write(fd, "count\n", 6) == 6) {
        std::string line;
        char buffer[64];
        pollfd wait{fd, POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&wait, 1, 5000) == 1) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            line.append(buffer, std::size_t(got));
        }
        if (line.find('\n') != std::string::npos) count = std::atoll(line.c_str());
    }
    ::close(fd);
    return count;
}

class Owner {
public:
    Owner(const Options& options, Log& log) : options_(options), log_(log) {
        connection_ = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(connection_)) std::exit(2);
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        window_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        for (const char* name : {"CLIPBOARD", "TARGETS", "UTF8_STRING", "STRING", "TEXT", "TIMESTAMP",
                                 "text/plain;charset=utf-8", "text/plain", "ATOM", "INTEGER", "_TIMED_OWNER_STAMP"})
            atoms_[name] = intern(name);
    }
    ~Owner() { xcb_disconnect(connection_); }

    // Takes the clipboard with copy `index`; requests that come meanwhile are answered.
    void take(int index) {
        text_ = options_.prefix + " " + std::to_string(index);
        // A real timestamp for the ownership: the server's time of a property change.
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, window_, atoms_["_TIMED_OWNER_STAMP"], XCB_ATOM_STRING,
                            8, 0, nullptr);
        xcb_flush(connection_);
        stampWanted_ = true;
        while (stampWanted_) serve(-1);
        xcb_set_selection_owner(connection_, window_, atoms_["CLIPBOARD"], ownedAt_);
        xcb_flush(connection_);
        current_ = index;
        log_.add("own " + std::to_string(index) + " " + std::to_string(now()));
        owned.store(index);
    }

    // Answers requests until `milliseconds` have passed.
    void serveFor(int milliseconds) {
        const std::int64_t until = now() + std::int64_t(milliseconds) * 1'000'000;
        for (std::int64_t left = until - now(); left > 0; left = until - now()) serve(int(left / 1'000'000) + 1);
    }

    std::atomic<int> owned{0};

private:
    xcb_atom_t intern(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(reply);
        return atom;
    }

    std::string nameOf(xcb_atom_t atom) {
        for (const auto& [name, known] : atoms_)
            if (known == atom) return name;
        return "atom-" + std::to_string(atom);
    }

    // Handles the events that are there, waiting at most `timeoutMs` (-1: until one comes).
    void serve(int timeoutMs) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection_);
        if (!event) {
            pollfd wait{xcb_get_file_descriptor(connection_), POLLIN, 0};
            ::poll(&wait, 1, timeoutMs);
            event = xcb_poll_for_event(connection_);
        }
        for (; event; event = xcb_poll_for_event(connection_)) {
            const std::int64_t at = now();
            switch (event->response_type & 0x7f) {
            case XCB_PROPERTY_NOTIFY: {
                auto* notify = reinterpret_cast<xcb_property_notify_event_t*>(event);
                if (notify->window == window_ && notify->atom == atoms_["_TIMED_OWNER_STAMP"] && stampWanted_) {
                    ownedAt_ = notify->time;
                    stampWanted_ = false;
                }
                break;
            }
            case XCB_SELECTION_REQUEST:
                answer(*reinterpret_cast<xcb_selection_request_event_t*>(event), at);
                break;
            case XCB_SELECTION_CLEAR:
                log_.add("lost " + std::to_string(current_) + " " + std::to_string(at));
                break;
            default:
                break;
            }
            std::free(event);
        }
        if (xcb_connection_has_error(connection_)) std::exit(2);
    }

    void answer(const xcb_selection_request_event_t& request, std::int64_t at) {
        log_.add("request " + std::to_string(current_) + " " + nameOf(request.target) + " " + std::to_string(at));
        xcb_atom_t property = request.property == XCB_ATOM_NONE ? request.target : request.property;
        if (request.target == atoms_["TARGETS"]) {
            const xcb_atom_t targets[] = {atoms_["TARGETS"], atoms_["TIMESTAMP"], atoms_["UTF8_STRING"],
                                          atoms_["text/plain;charset=utf-8"], atoms_["STRING"], atoms_["TEXT"],
                                          atoms_["text/plain"]};
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_["ATOM"], 32,
                                std::size(targets), targets);
        } else if (request.target == atoms_["TIMESTAMP"]) {
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, atoms_["INTEGER"],
                                32, 1, &ownedAt_);
        } else if (request.target == atoms_["UTF8_STRING"] || request.target == atoms_["text/plain;charset=utf-8"] ||
                   request.target == atoms_["STRING"] || request.target == atoms_["TEXT"] ||
                   request.target == atoms_["text/plain"]) {
            // The texts are ASCII: the same bytes in every one of these forms.
            xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, request.requestor, property, request.target, 8,
                                std::uint32_t(text_.size()), text_.data());
        } else {
            property = XCB_ATOM_NONE;  // a form this owner does not offer
        }
        xcb_selection_notify_event_t notify{};
        notify.response_type = XCB_SELECTION_NOTIFY;
        notify.time = request.time;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.property = property;
        xcb_send_event(connection_, 0, request.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&notify));
        xcb_flush(connection_);
    }

    const Options& options_;
    Log& log_;
    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    std::map<std::string, xcb_atom_t> atoms_;
    std::string text_;
    int current_ = 0;
    bool stampWanted_ = false;
    xcb_timestamp_t ownedAt_ = XCB_CURRENT_TIME;
};

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    if (!options) {
        std::fputs("usage: timed_owner --copies N --gap-ms MS --prefix TEXT --log FILE [--jitter-ms MS]\n"
                   "                   [--socket PATH] [--hold-ms MS]\n",
                   stderr);
        return 2;
    }
    Log log;
    Owner owner(*options, log);

    // Before each copy the counting thread reads how many entries the program holds; after
    // it, it asks until there is one more. A copy the program never takes shows no time.
    std::thread counting;
    std::atomic<bool> finished{false};
    std::atomic<int> baselineWanted{0}, baselineRead{0};
    if (!options->socket.empty()) {
        counting = std::thread([&] {
            for (int index = 1; index <= options->copies && !finished; ++index) {
                while (baselineWanted.load() < index && !finished) std::this_thread::sleep_for(std::chrono::microseconds(200));
                const long long before = askCount(options->socket);
                baselineRead = index;
                while (owner.owned.load() < index && !finished) std::this_thread::sleep_for(std::chrono::microseconds(200));
                // Until it is there, or the next copy is on its way.
                while (before >= 0 && !finished && baselineWanted.load() == index) {
                    if (askCount(options->socket) > before) {
                        log.add("memory " + std::to_string(index) + " " + std::to_string(now()));
                        break;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        });
    }

    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> jitter(0, std::max(0, options->jitterMs));
    for (int index = 1; index <= options->copies; ++index) {
        if (counting.joinable()) {
            baselineWanted = index;
            while (baselineRead.load() < index) owner.serveFor(1);
        }
        owner.take(index);
        owner.serveFor(index < options->copies ? options->gapMs + jitter(random) : options->holdMs);
    }
    finished = true;
    if (counting.joinable()) counting.join();

    FILE* out = std::fopen(options->log.c_str(), "w");
    if (!out) return 1;
    for (const std::string& line : log.lines) std::fprintf(out, "%s\n", line.c_str());
    std::fclose(out);
    return 0;
}
