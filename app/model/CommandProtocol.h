// What the command line and the running copy say to each other on the command socket.
// Everything goes in frames that begin with their length, so content of any bytes
// (a picture, a text with line breaks or NULs) travels as it is. Plain functions over
// bytes: no socket here.
//
// A client sends one request frame. The answer is a header (a status and a one-line
// message), then the body as chunk frames, each a length and bytes, ended by an empty one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Models.h"

namespace vellumor::CommandProtocol {

// The socket's file name in the runtime folder, beside the single-instance one.
std::string socketName(std::string_view applicationID);

enum class Command : std::uint8_t { list = 1, get, copy, paste, add, remove, pin, unpin, clear, pause, resume, status };
enum class Format : std::uint8_t { lines = 1, json, null };

struct Request {
    Command command = Command::status;
    std::vector<std::string> ids;
    // list: narrowed to one kind, to pinned entries, by words ranked as the panel ranks.
    std::optional<ClipKind> kind;
    bool pinnedOnly = false;
    std::string search;
    std::optional<std::uint64_t> limit;
    Format format = Format::lines;
    // get and add: a MIME type; empty means the entry's own form (add: text).
    std::string type;
    // add: the bytes to record.
    std::string content;

    friend bool operator==(const Request&, const Request&) = default;
};

// The length of a frame's header: four bytes, most significant first.
inline constexpr std::size_t lengthBytes = 4;
// The longest request: a picture at the copy limit and room for the rest.
inline constexpr std::uint64_t longestRequest = std::uint64_t(Limits::maxImageBytes) + 65536;
inline constexpr std::size_t longestID = 64;
inline constexpr std::size_t mostIDs = 10000;
// A header's message, and a chunk of a body, are never longer than these.
inline constexpr std::size_t longestMessage = 4096;
inline constexpr std::size_t longestChunk = std::size_t{1} << 20;

// The request as one frame, header included.
std::string encode(const Request& request);
// The length the frame at the start of `bytes` declares for what follows its header;
// none until the header is there.
std::optional<std::uint64_t> declaredLength(std::string_view bytes);
// The request in a frame's payload (the bytes after the header); none for anything a
// client of ours does not send: a short or long payload, an unknown command, format or
// kind, too many or too long ids.
std::optional<Request> decode(std::string_view payload);

enum class Status : std::uint8_t {
    ok = 0,
    notFound = 1,   // no such entry, or not in the form asked for
    refused = 2,    // not done: paused, too large, not the kind of content it must be
    badRequest = 3, // not a request of ours
    busy = 4,       // too much at once; try again
};

struct Header {
    Status status = Status::ok;
    std::string message;
    friend bool operator==(const Header&, const Header&) = default;
};

// A status byte, then the message as a length and bytes (cut at longestMessage).
std::string encodeHeader(const Header& header);
// How many bytes the header at the start of `bytes` takes, and what it says; none
// while it is incomplete. Throws std::invalid_argument for one that cannot be ours.
struct DecodedHeader {
    Header header;
    std::size_t size = 0;
};
std::optional<DecodedHeader> decodeHeader(std::string_view bytes);

// One chunk of a body; an empty `bytes` is the body's end.
std::string chunk(std::string_view bytes);
void appendChunkLength(std::string& out, std::size_t length);
std::string endOfBody();

// The id in an argument or a line of `list`: what comes before its first tab, line break
// or NUL, without surrounding spaces, so a whole line of `list` names its entry.
std::string idIn(std::string_view line);

}  // namespace vellumor::CommandProtocol
