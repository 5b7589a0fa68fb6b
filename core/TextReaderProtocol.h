// What the program and its text reader, a process of its own, say to each other over
// their socket: the reader greets once it has loaded its language data, then answers
// each picture it is sent with one reply. Every message starts with a fixed header that
// gives the length of what follows, and every length is bounded, so that neither side
// reads more than it was told to expect.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellumor::TextReaderProtocol {

// A stored picture is at most Limits::maxImageBytes as copied; its upright PNG can be
// somewhat larger.
inline constexpr std::uint64_t maxPictureBytes = std::uint64_t{256} << 20;
// The text of a picture as the reader sends it; an entry keeps far less.
inline constexpr std::uint32_t maxTextBytes = std::uint32_t{1} << 20;

// A picture to read: this header, then its PNG bytes.
struct Request {
    std::chrono::milliseconds timeLimit{0};
    std::uint64_t pictureBytes = 0;
    friend bool operator==(const Request&, const Request&) = default;
};
inline constexpr std::size_t requestHeaderBytes = 16;
using RequestHeader = std::array<std::uint8_t, requestHeaderBytes>;
RequestHeader encode(const Request& request);
// None unless the header is one `encode` makes, within the bounds above.
std::optional<Request> decodeRequest(std::span<const std::uint8_t, requestHeaderBytes> header);

enum class Status : std::uint32_t {
    ready = 1,        // the greeting: the language data is loaded
    unavailable = 2,  // the greeting: no language data, nothing can be read
    read = 3,         // the text follows ("" when the picture has none)
    unreadable = 4,   // the bytes are not a picture that can be read
};
struct Reply {
    Status status = Status::read;
    std::uint32_t textBytes = 0;
    friend bool operator==(const Reply&, const Reply&) = default;
};
inline constexpr std::size_t replyHeaderBytes = 12;
using ReplyHeader = std::array<std::uint8_t, replyHeaderBytes>;
// The header and the text; a greeting or an unreadable picture has no text.
std::string encodeReply(Status status, std::string_view text = {});
// None unless the header is one `encodeReply` makes: a known status, a text only after
// `read`, and within maxTextBytes.
std::optional<Reply> decodeReply(std::span<const std::uint8_t, replyHeaderBytes> header);

}  // namespace vellumor::TextReaderProtocol
