#include "core/TextReaderProtocol.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace vellumor;
using namespace TextReaderProtocol;

namespace {

ReplyHeader headerOf(const std::string& message) {
    ReplyHeader header{};
    std::memcpy(header.data(), message.data(), header.size());
    return header;
}

ReplyHeader withTextBytes(ReplyHeader header, std::uint32_t bytes) {
    for (int i = 0; i < 4; ++i) header[8 + i] = static_cast<std::uint8_t>(bytes >> (8 * i));
    return header;
}

}  // namespace

TEST(TextReaderProtocol, RequestsWithinBoundsComeThroughAndNoOtherHeaderDoes) {
    const Request picture{std::chrono::milliseconds{10'000}, 40 << 20};
    EXPECT_EQ(decodeRequest(encode(picture)), picture);
    EXPECT_EQ(decodeRequest(encode({std::chrono::milliseconds{0}, maxPictureBytes})),
              (Request{std::chrono::milliseconds{0}, maxPictureBytes}));

    EXPECT_EQ(decodeRequest(encode({picture.timeLimit, 0})), std::nullopt) << "no picture";
    EXPECT_EQ(decodeRequest(encode({picture.timeLimit, maxPictureBytes + 1})), std::nullopt) << "too large";
    auto header = encode(picture);
    header[0] ^= 1;
    EXPECT_EQ(decodeRequest(header), std::nullopt) << "not a request";
}

TEST(TextReaderProtocol, RepliesAreTakenOnlyAsTheReaderMakesThem) {
    for (const Status status : {Status::ready, Status::unavailable, Status::read, Status::unreadable}) {
        SCOPED_TRACE(static_cast<int>(status));
        EXPECT_EQ(decodeReply(headerOf(encodeReply(status))), (Reply{status, 0}));
    }
    const std::string text = "Invoice 4711";
    const std::string reply = encodeReply(Status::read, text);
    EXPECT_EQ(reply.substr(replyHeaderBytes), text);
    EXPECT_EQ(decodeReply(headerOf(reply)), (Reply{Status::read, 12}));
    EXPECT_EQ(decodeReply(withTextBytes(headerOf(reply), maxTextBytes)), (Reply{Status::read, maxTextBytes}));

    struct Case {
        const char* name;
        ReplyHeader header;
    };
    auto unknown = headerOf(reply), none = headerOf(reply), magic = headerOf(reply);
    unknown[4] = 5;
    none[4] = 0;
    magic[3] = 'X';
    const Case refused[] = {
        {"a text longer than any reply", withTextBytes(headerOf(reply), maxTextBytes + 1)},
        {"the largest length there is", withTextBytes(headerOf(reply), 0xFFFFFFFF)},
        {"a greeting with a text", withTextBytes(headerOf(encodeReply(Status::ready)), 4)},
        {"an unreadable picture with a text", withTextBytes(headerOf(encodeReply(Status::unreadable)), 4)},
        {"an unknown status", unknown},
        {"no status", none},
        {"not a reply", magic},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeReply(c.header), std::nullopt);
    }
}
