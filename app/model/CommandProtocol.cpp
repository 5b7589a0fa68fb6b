/*
 * Packs requests, answer headers and body chunks into byte strings and checks them on the way
 * back. Fields carry no tags, so decode must read them through Reader in exactly the order encode
 * wrote them. A receiver uses declaredLength to learn a frame's size, then gives decode the
 * payload without those length bytes. No state is kept between calls: declaredLength and
 * decodeHeader return none on a short buffer and can be called again once more bytes have arrived.
 */
#include "app/model/CommandProtocol.h"

#include <algorithm>
#include <stdexcept>

namespace vellumor::CommandProtocol {
namespace {

// A request's payload: command, format, flags and kind (a byte each), the limit (eight
// bytes), the search, the type and the content (each a length and bytes), then the
// number of ids and each id as a length and bytes.
constexpr std::uint8_t pinnedFlag = 1;
// A further flag also needs its bit in decode's mask of 3, or requests carrying it are refused.
constexpr std::uint8_t limitFlag = 2;

// Writes the low `bytes` bytes of the value, highest first: 258 in four bytes becomes 0, 0, 1, 2.
// Higher bits are dropped.
void putNumber(std::string& out, std::uint64_t value, std::size_t bytes) {
    for (std::size_t i = bytes; i-- > 0;) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void putString(std::string& out, std::string_view text) {
    putNumber(out, text.size(), lengthBytes);
    out.append(text);
}

// Reads front to back; any read past the end makes the whole payload invalid.
class Reader {
public:
    // Holds a view, as do the strings it returns, so the buffer must outlive both.
    explicit Reader(std::string_view bytes) : bytes_(bytes) {}
    std::optional<std::uint64_t> number(std::size_t size) {
        if (bytes_.size() < size) return std::nullopt;
        std::uint64_t value = 0;
        // Without the cast, a byte of 0x80 or more could be sign-extended where char is signed and
        // overwrite the bits already gathered.
        for (std::size_t i = 0; i < size; ++i) value = value << 8 | static_cast<std::uint8_t>(bytes_[i]);
        bytes_.remove_prefix(size);
        return value;
    }
    std::optional<std::string_view> string(std::uint64_t longest) {
        const auto size = number(lengthBytes);
        // The length is compared with what remains before anything is taken, so a false length
        // cannot reach past the buffer.
        if (!size || *size > longest || *size > bytes_.size()) return std::nullopt;
        const std::string_view text = bytes_.substr(0, *size);
        bytes_.remove_prefix(*size);
        return text;
    }
    bool atEnd() const { return bytes_.empty(); }

private:
    std::string_view bytes_;
};

// A range check, so the commands must stay contiguous, and one added after status needs this upper
// bound moved.
bool isCommand(std::uint64_t value) {
    return value >= std::uint64_t(Command::list) && value <= std::uint64_t(Command::status);
}
bool isFormat(std::uint64_t value) {
    return value >= std::uint64_t(Format::lines) && value <= std::uint64_t(Format::null);
}

}  // namespace

std::string socketName(std::string_view applicationID) { return std::string(applicationID) + ".commands"; }

std::string encode(const Request& request) {
    std::string payload;
    payload.reserve(64 + request.search.size() + request.type.size() + request.content.size());
    payload.push_back(static_cast<char>(request.command));
    payload.push_back(static_cast<char>(request.format));
    payload.push_back(static_cast<char>((request.pinnedOnly ? pinnedFlag : 0) | (request.limit ? limitFlag : 0)));
    // The kind travels as its position in allClipKinds plus one, with 0 for no kind, so reordering
    // that list changes what the byte means.
    const auto kindAt = request.kind ? std::find(allClipKinds.begin(), allClipKinds.end(), *request.kind) : allClipKinds.end();
    payload.push_back(static_cast<char>(request.kind ? 1 + (kindAt - allClipKinds.begin()) : 0));
    // Always written, to keep the layout fixed; limitFlag tells a limit of 0 from no limit.
    putNumber(payload, request.limit.value_or(0), 8);
    putString(payload, request.search);
    putString(payload, request.type);
    putString(payload, request.content);
    putNumber(payload, request.ids.size(), lengthBytes);
    for (const std::string& id : request.ids) putString(payload, id);

    std::string frame;
    frame.reserve(lengthBytes + payload.size());
    putNumber(frame, payload.size(), lengthBytes);
    frame += payload;
    return frame;
}

std::optional<std::uint64_t> declaredLength(std::string_view bytes) {
    if (bytes.size() < lengthBytes) return std::nullopt;
    return Reader(bytes).number(lengthBytes);
}

std::optional<Request> decode(std::string_view payload) {
    if (payload.size() > longestRequest) return std::nullopt;
    Reader reader(payload);
    Request request;
    const auto command = reader.number(1);
    const auto format = reader.number(1);
    const auto flags = reader.number(1);
    const auto kind = reader.number(1);
    const auto limit = reader.number(8);
    // Checked before the casts and the array lookup below. A limit of 5 without its flag is
    // refused, while 0 with the flag is kept as a real limit.
    if (!command || !isCommand(*command) || !format || !isFormat(*format) || !flags || (*flags & ~3u) != 0 || !kind ||
        *kind > allClipKinds.size() || !limit || (*limit != 0 && !(*flags & limitFlag)))
        return std::nullopt;
    request.command = Command(*command);
    request.format = Format(*format);
    request.pinnedOnly = (*flags & pinnedFlag) != 0;
    if (*flags & limitFlag) request.limit = *limit;
    if (*kind != 0) request.kind = allClipKinds[*kind - 1];
    const auto search = reader.string(longestRequest);
    const auto type = reader.string(longestRequest);
    const auto content = reader.string(longestRequest);
    const auto count = reader.number(lengthBytes);
    if (!search || !type || !content || !count || *count > mostIDs) return std::nullopt;
    request.search = *search;
    request.type = *type;
    request.content = *content;
    for (std::uint64_t i = 0; i < *count; ++i) {
        const auto id = reader.string(longestID);
        if (!id) return std::nullopt;
        request.ids.emplace_back(*id);
    }
    // Leftover bytes mean the sender used another layout, so the request is refused whole.
    if (!reader.atEnd()) return std::nullopt;
    return request;
}

std::string encodeHeader(const Header& header) {
    // Cut here because decodeHeader throws on a longer declared length.
    const std::string_view message = std::string_view(header.message).substr(0, longestMessage);
    std::string out;
    out.push_back(static_cast<char>(header.status));
    putString(out, message);
    return out;
}

std::optional<DecodedHeader> decodeHeader(std::string_view bytes) {
    if (bytes.size() < 1 + lengthBytes) return std::nullopt;
    Reader reader(bytes);
    const auto status = *reader.number(1);
    const auto length = *reader.number(lengthBytes);
    // Judged before the message is complete, so a caller does not wait for bytes that a bad length
    // promises.
    if (status > std::uint64_t(Status::busy) || length > longestMessage)
        throw std::invalid_argument("not an answer of ours");
    if (bytes.size() < 1 + lengthBytes + length) return std::nullopt;
    // The size is where the body starts: a message of 3 bytes gives 1 + 4 + 3 = 8.
    return DecodedHeader{{Status(status), std::string(bytes.substr(1 + lengthBytes, length))},
                         1 + lengthBytes + length};
}

// Writes the length alone; exactly that many bytes must follow, and 0 ends the body.
void appendChunkLength(std::string& out, std::size_t length) { putNumber(out, length, lengthBytes); }

std::string chunk(std::string_view bytes) {
    std::string out;
    out.reserve(lengthBytes + bytes.size());
    appendChunkLength(out, bytes.size());
    out += bytes;
    return out;
}

std::string endOfBody() { return std::string(lengthBytes, '\0'); }

std::string idIn(std::string_view line) {
    // The explicit 4 keeps the NUL in the set, where a plain literal would end at it. With none of
    // these found, the whole line stays.
    line = line.substr(0, line.find_first_of(std::string_view("\t\n\r\0", 4)));
    const auto first = line.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return std::string(line.substr(first, line.find_last_not_of(' ') - first + 1));
}

}  // namespace vellumor::CommandProtocol
