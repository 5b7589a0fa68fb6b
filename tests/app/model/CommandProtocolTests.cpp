// The command socket's framing on bytes alone: what a client sends comes back whole, and
// anything else (short, long, junk) is refused rather than half read.
#include "app/model/CommandProtocol.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace vellumor {
namespace {

using namespace CommandProtocol;

// Drops the length in front, since decode() takes the payload alone.
std::string payloadOf(const std::string& frame) { return frame.substr(lengthBytes); }

// A request at the edges of what is allowed: a limit of zero, an empty id, one of exactly the
// longest length and a search beyond ASCII. The refusal test also uses it as the sound payload
// that it damages.
Request everything() {
    Request request;
    request.command = Command::list;
    request.kind = ClipKind::image;
    request.pinnedOnly = true;
    request.search = "caf\xC3\xA9 -bar";
    request.limit = 0;  // a limit of nothing is still a limit
    request.format = Format::null;
    request.ids = {"a", "", std::string(longestID, 'x')};
    return request;
}

TEST(CommandProtocolTest, EveryRequestComesBackAsItWasSent) {
    Request add;
    add.command = Command::add;
    add.type = "image/png";
    // Content is bytes of any kind: NULs, line breaks, what looks like another frame.
    add.content = std::string("\0\n\r\x89PNG\x00\x00\x00\x05", 11) + std::string(100000, '\xFF');
    Request get;
    get.command = Command::get;
    get.ids = {"06856E0B-F8C3-44C1-868A-C7AC6792E31A"};
    get.type = "text/html";
    // All 64 bits set, so a limit stored in fewer would not come back equal.
    Request limited;
    limited.limit = ~std::uint64_t{0};
    for (const Request& request : {Request{}, everything(), add, get, limited}) {
        const std::string frame = encode(request);
        // The declared length counts the payload only, not its own four bytes.
        ASSERT_EQ(declaredLength(frame), frame.size() - lengthBytes);
        EXPECT_EQ(decode(payloadOf(frame)), request);
    }
}

TEST(CommandProtocolTest, RefusesPayloadsNoClientOfOursSends) {
    const std::string good = payloadOf(encode(everything()));
    // The single bytes come first: command at 0, format at 1, flags at 2, kind at 3. Each of the
    // last five rows replaces one of them and leaves the rest sound, so the refusal can have no
    // other cause.
    std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"cut short", good.substr(0, good.size() - 1)},
        {"with bytes after it", good + "x"},
        {"unknown command", std::string(1, '\x0D') + good.substr(1)},
        {"no command", std::string(1, '\0') + good.substr(1)},
        {"unknown format", good.substr(0, 1) + '\x04' + good.substr(2)},
        {"unknown flags", good.substr(0, 2) + '\x04' + good.substr(3)},
        {"unknown kind", good.substr(0, 3) + '\x05' + good.substr(4)},
    };
    // encode() does not enforce the limits, which is what allows an oversized request to be built
    // here; decode() has to refuse it.
    Request longID;
    longID.ids = {std::string(longestID + 1, 'x')};
    cases.emplace_back("an id too long", payloadOf(encode(longID)));
    Request manyIDs;
    manyIDs.ids.assign(mostIDs + 1, "x");
    cases.emplace_back("too many ids", payloadOf(encode(manyIDs)));
    // A string that claims more bytes than the payload holds.
    std::string claims = payloadOf(encode(Request{}));
    // The strings of an empty request are empty, so raising this one byte makes a length claim far
    // more than what follows it.
    claims[12] = '\x7F';
    cases.emplace_back("a length past the end", claims);
    for (const auto& [name, payload] : cases) EXPECT_EQ(decode(payload), std::nullopt) << name;

    // Junk is refused, never read as a request, whatever its bytes.
    std::mt19937 random(36);
    for (int i = 0; i < 2000; ++i) {
        std::string junk(random() % 64, '\0');
        for (char& c : junk) c = static_cast<char>(random());
        // Random bytes may happen to form a request. Then encoding it must give the same bytes
        // back, so that no payload is accepted with part of it ignored. The fixed seed repeats the
        // same junk in every run.
        if (const auto request = decode(junk)) EXPECT_EQ(payloadOf(encode(*request)), junk);
    }
}

TEST(CommandProtocolTest, TheDeclaredLengthIsKnownOnceItsFourBytesAreThere) {
    EXPECT_EQ(declaredLength(""), std::nullopt);
    EXPECT_EQ(declaredLength(std::string("\0\0\1", 3)), std::nullopt);
    // Highest byte first: 0, 0, 1, 0 is 1 * 256 = 256.
    EXPECT_EQ(declaredLength(std::string("\0\0\1\0", 4)), 256u);
    // Bytes after the fourth do not matter, and no upper bound is applied here.
    EXPECT_EQ(declaredLength("\xFF\xFF\xFF\xFFmore"), 0xFFFFFFFFu);
}

TEST(CommandProtocolTest, AnswerHeadersAndChunksFrameTheirBytes) {
    const Header header{Status::notFound, "no entry with id 'x'"};
    const std::string bytes = encodeHeader(header) + chunk("body");
    // One status byte, four for the length and 20 of message make 25, so every cut from 0 to 24
    // bytes is reported as incomplete.
    for (std::size_t size = 0; size < 1 + lengthBytes + header.message.size(); ++size)
        EXPECT_EQ(decodeHeader(bytes.substr(0, size)), std::nullopt) << size;
    const auto decoded = decodeHeader(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->header, header);
    // The decoded size tells where the header ends and the first chunk begins.
    EXPECT_EQ(declaredLength(bytes.substr(decoded->size)), 4u);
    EXPECT_EQ(bytes.substr(decoded->size + lengthBytes), "body");
    // A chunk of length zero closes the body.
    EXPECT_EQ(declaredLength(endOfBody()), 0u);

    // A message is cut to its longest; a status or length no server of ours sends throws.
    const auto cut = decodeHeader(encodeHeader({Status::ok, std::string(longestMessage + 10, 'm')}));
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->header.message.size(), longestMessage);
    // An incomplete header gives no value, so a reader can wait for more; an impossible one
    // throws, as more bytes would not help. The next case claims a message of 65536 bytes and
    // throws although none of them has arrived.
    EXPECT_THROW(decodeHeader(std::string("\x09\0\0\0\0", 5)), std::invalid_argument);
    EXPECT_THROW(decodeHeader(std::string("\0\0\1\0\0", 5)), std::invalid_argument);
}

TEST(CommandProtocolTest, AnIDIsReadFromAWholeLineOfTheList) {
    // The id ends at the first tab, line break or NUL, and spaces around it are dropped. A line
    // that starts with a tab has an empty id: the preview is never taken for one.
    const std::pair<std::string, std::string> cases[] = {
        {"06856E0B-F8C3-44C1-868A-C7AC6792E31A\thello \\tworld", "06856E0B-F8C3-44C1-868A-C7AC6792E31A"},
        {"  abc  \n", "abc"},
        {"abc\r\n", "abc"},
        {std::string("abc\0rest", 8), "abc"},
        {"abc", "abc"},
        {"\tpreview only", ""},
        {"   ", ""},
        {"", ""},
    };
    for (const auto& [line, id] : cases) EXPECT_EQ(idIn(line), id) << line;
}

}  // namespace
}  // namespace vellumor
