/*
 * Turns requests and replies into fixed-size byte headers and back, for both ends of the socket.
 * The encoders write a magic number and then the fields at fixed offsets through `put`; the
 * decoders read the same offsets through `get` and refuse a header whose magic or values are out
 * of bounds. Offsets and widths must therefore change in pairs.
 */
#include "core/TextReaderProtocol.h"


namespace vellumor::TextReaderProtocol {

namespace {

// Each message starts with its own four letters, so that a stray write from anywhere else
// is never taken for one.
constexpr std::uint32_t requestMagic = 0x31525456;  // "VTR1"
constexpr std::uint32_t replyMagic = 0x31415456;    // "VTA1"

// Lowest byte first whatever the host's order: requestMagic goes out as 56 54 52 31, the letters
// "VTR1".
void put(std::uint8_t* at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get(const std::uint8_t* at, int bytes) {
    std::uint64_t value = 0;
    // Widened before the shift, as a byte promoted to int could not be shifted by up to 56 bits.
    for (int i = 0; i < bytes; ++i) value |= std::uint64_t{at[i]} << (8 * i);
    return value;
}

}  // namespace

RequestHeader encode(const Request& request) {
    RequestHeader header{};
    put(header.data(), requestMagic, 4);
    put(header.data() + 4, static_cast<std::uint32_t>(request.timeLimit.count()), 4);
    put(header.data() + 8, request.pictureBytes, 8);
    return header;
}

std::optional<Request> decodeRequest(std::span<const std::uint8_t, requestHeaderBytes> header) {
    if (get(header.data(), 4) != requestMagic) return std::nullopt;
    Request request{std::chrono::milliseconds(get(header.data() + 4, 4)), get(header.data() + 8, 8)};
    if (request.pictureBytes == 0 || request.pictureBytes > maxPictureBytes) return std::nullopt;
    return request;
}

// The length is not checked here: a text must already be within maxTextBytes for decodeReply to
// take its header.
std::string encodeReply(Status status, std::string_view text) {
    std::string message(replyHeaderBytes, '\0');
    auto* header = reinterpret_cast<std::uint8_t*>(message.data());
    put(header, replyMagic, 4);
    put(header + 4, static_cast<std::uint32_t>(status), 4);
    put(header + 8, text.size(), 4);
    message.append(text);
    return message;
}

std::optional<Reply> decodeReply(std::span<const std::uint8_t, replyHeaderBytes> header) {
    if (get(header.data(), 4) != replyMagic) return std::nullopt;
    const auto status = get(header.data() + 4, 4);
    const auto textBytes = static_cast<std::uint32_t>(get(header.data() + 8, 4));
    // Checked as a number before the cast; this relies on the Status values running without gaps.
    if (status < static_cast<std::uint32_t>(Status::ready) || status > static_cast<std::uint32_t>(Status::unreadable))
        return std::nullopt;
    const Reply reply{static_cast<Status>(status), textBytes};
    // The caller sizes its buffer by textBytes, so this bounds that allocation.
    if (textBytes > maxTextBytes || (textBytes > 0 && reply.status != Status::read)) return std::nullopt;
    return reply;
}

}  // namespace vellumor::TextReaderProtocol
