/*
 * Checks the rules that turn a clipboard snapshot into an entry kind, a link, a content hash or a
 * file path. The tests are mostly tables: a row holds an input and the exact answer, and a loop
 * puts the rows through one static function and prints the input when a row fails. Kind depends on
 * links, since text that is one whole link gets its own kind, and on file URLs, since web
 * addresses in the file list do not make a file entry. The functions are called without any
 * set-up, so rows and tests can be added or reordered freely.
 */
#include "core/Classifier.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace vellumor;

namespace {

// The digest the hash tests expect when there are no bytes to hash; empty text, an empty picture
// and an empty file list share it and differ by prefix alone.
const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
const std::string abcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// The element type is an integer, so the braces pick the constructor that takes a range of
// characters, not a list of two elements.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// A link of exactly `characters` characters, each path character being `unit`.
std::string linkOfLength(std::size_t characters, std::string_view unit) {
    std::string link = "https://example.com/";
    // Counts units, not bytes: the size is read once, while the link is still the 20 ASCII
    // characters of the prefix. A length of 4096 therefore adds 4076 units, which for a three-byte
    // unit makes 12,248 bytes.
    for (std::size_t count = link.size(); count < characters; ++count) {
        link += unit;
    }
    return link;
}

}  // namespace

TEST(Classifier, FilesWinOverTextAndTextOverPictures) {
    // Four bytes are no complete picture, yet the rows below expect the image kind: the kind
    // follows from there being bytes, not from decoding them.
    const auto png = bytes("\x89PNG");
    const struct {
        const char* name;
        ClipboardSnapshot snapshot;
        std::optional<ClipKind> expected;
    } cases[] = {
        {"file and text", {.string = "notes", .fileURLs = {"file:///home/ann/a.txt"}}, ClipKind::file},
        {"file URL in capitals", {.fileURLs = {"https://example.com", "FILE:///a"}}, ClipKind::file},
        {"web addresses only, with text", {.string = "notes", .fileURLs = {"https://example.com"}}, ClipKind::text},
        {"web addresses only, with a link", {.string = "https://example.com", .fileURLs = {"https://example.com"}},
         ClipKind::link},
        {"text and picture", {.string = "caption", .imageData = png}, ClipKind::text},
        {"white space and picture", {.string = "  \n", .imageData = png}, ClipKind::image},
        {"white space only", {.string = "  \n"}, std::nullopt},
        {"picture only", {.imageData = png}, ClipKind::image},
        {"empty picture", {.imageData = std::vector<std::uint8_t>{}}, std::nullopt},
        {"nothing", {.types = {"public.utf8-plain-text"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Order of choice: a file URL wins, then text that is more than white space, then a
        // non-empty picture. Type names alone, as in the last row, give no kind.
        EXPECT_EQ(Classifier::kind(c.snapshot), c.expected) << c.name;
    }
}

TEST(LinkDetector, OnlyOneWholeWebOrMailLinkIsALink) {
    const struct {
        std::string text;
        bool expected;
    } cases[] = {
        {"https://example.com/path/page?q=1&r=2#top", true},
        {"  \n\thttps://example.com/path?q=1 \n", true},
        {"HTTPS://EXAMPLE.COM/PATH", true},
        {"ftp://files.example.org/pub", true},
        {"http://[::1]:8080/", true},
        {"https://b\u00FCcher.de/stra\u00DFe", true},  // characters RFC 3986 leaves out are tolerated
        {"https://example.com/a|b?x={1}", true},
        {"https://example.com/100%", true},
        {"https://example.com/pa th", false},
        {"see https://example.com", false},
        {"https://example.com/\u00A0x", false},  // no-break space inside
        {"https://example.com/\x01", false},     // a control character does not parse
        {"https://example.com/[x]", false},
        {"www.example.com", false},
        {"file:///etc/hosts", false},
        {"javascript:alert(1)", false},
        {"http://", false},
        {"http:///path", false},
        {"https:example.com", false},
        {"mailto:", false},
        {" mailto: ", false},
        {"mailto:a", true},
        {"MAILTO:Ann@Example.com", true},
        {"", false},
        {" \n ", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkDetector::isLink(c.text), c.expected) << c.text;
    }
}

TEST(LinkDetector, LengthLimitCountsCharactersNotBytes) {
    // The limit is inclusive: 4096 characters pass and 4097 do not.
    EXPECT_TRUE(LinkDetector::isLink(linkOfLength(4096, "a")));
    EXPECT_FALSE(LinkDetector::isLink(linkOfLength(4097, "a")));
    // This text has 4098 characters in all, so it passes only because the ends are trimmed before
    // counting.
    EXPECT_TRUE(LinkDetector::isLink(" " + linkOfLength(4096, "a") + "\n"));
    // Each "é" written with a combining accent is one character of three bytes.
    EXPECT_TRUE(LinkDetector::isLink(linkOfLength(4096, "e\u0301")));
    EXPECT_FALSE(LinkDetector::isLink(linkOfLength(4097, "e\u0301")));
    EXPECT_FALSE(LinkDetector::isLink(linkOfLength(2'000'000, "a")));
}

TEST(LinkDetector, DisplayHostIsTheHostWithoutWwwOrTheMailAddress) {
    const struct {
        std::string text;
        // No value means there is no host to show, which differs from the empty string that a bare
        // "mailto:" gives.
        std::optional<std::string> expected;
    } cases[] = {
        {"https://www.Example.COM/path", "Example.COM"},
        {"https://WWW.example.com", "example.com"},
        {"https://wwwexample.com", "wwwexample.com"},
        {"https://docs.example.com:8443/a?b#c", "docs.example.com"},
        {"  http://example.org \n", "example.org"},
        {"https://b\u00FCcher.de/", "b\u00FCcher.de"},
        {"http://[::1]:8080/", "::1"},
        {"//cdn.example.com/lib.js", "cdn.example.com"},
        {"MAILTO:Ann@Example.com?subject=Hi", "Ann@Example.com?subject=Hi"},
        {"mailto:", ""},
        {"not a link", std::nullopt},
        {"https:example.com", std::nullopt},
        {"http://", std::nullopt},
        {"plain", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LinkDetector::displayHost(c.text), c.expected) << c.text;
    }
}

TEST(ContentHash, HashesArePrefixedLowerCaseSha256) {
    EXPECT_EQ(ContentHash::text(""), "t:" + emptyDigest);
    EXPECT_EQ(ContentHash::text("abc"), "t:" + abcDigest);
    // The same three bytes as text and as a picture have one digest, so the prefix is what keeps
    // the two entries apart.
    EXPECT_EQ(ContentHash::image(bytes("abc")), "i:" + abcDigest);
    EXPECT_EQ(ContentHash::image({}), "i:" + emptyDigest);
    EXPECT_EQ(ContentHash::files({}), "f:" + emptyDigest);
    // A single path without line feeds is hashed as it is, with no separator or end mark added.
    EXPECT_EQ(ContentHash::files({"abc"}), "f:" + abcDigest);
    EXPECT_EQ(ContentHash::files({"/a", "/b"}), "f:920e1136383360910a2165ba206599598de8a189ac35cf7666aaedb717000e76");
    // The order of the paths counts: the same two files the other way round are other content.
    EXPECT_EQ(ContentHash::files({"/b", "/a"}), "f:31a126ea0d57fa0a0161d31108bc9b0e2c702be752c8415d8bbca165d9716d08");
    // Text is hashed as it is, untrimmed.
    EXPECT_NE(ContentHash::text("abc "), ContentHash::text("abc"));
}

TEST(ContentHash, PathsHoldingLineFeedsNeverShareAHashWithOtherLists) {
    // Merely joining paths with line feeds would make {"/a", "/b"} and {"/a\n/b"} the same bytes.
    // The lists differ from one another, so any two equal hashes mean that the paths were not kept
    // apart.
    const std::vector<std::vector<std::string>> lists = {
        {"/a", "/b"}, {"/a\n/b"},       {"/a\n", "/b"},  {"/a", "\n/b"}, {"/a", "", "/b"},
        {"/a\n\n/b"}, {"/a\n", "\n/b"}, {"\n"},          {"", ""},       {"\n", ""},
        {"", "\n"},   {"\n\n"},         {"/a\n/b", "/c"}, {"/a", "/b\n/c"}, {"/a", "/b", "/c"},
    };
    std::set<std::string> hashes;
    for (const auto& list : lists) {
        const std::string hash = ContentHash::files(list);
        // Two characters of prefix and 64 hexadecimal digits.
        EXPECT_EQ(hash.size(), 66u);
        EXPECT_TRUE(hash.starts_with("f:"));
        EXPECT_TRUE(hashes.insert(hash).second) << "shared hash for a list of " << list.size();
    }
}

TEST(FileURL, FileURLsGiveTheirDecodedPath) {
    const struct {
        std::string url;
        bool isFile;
        std::optional<std::string> path;
    } cases[] = {
        {"file:///home/ann/a%20b.txt", true, "/home/ann/a b.txt"},
        {"FILE:///tmp/x", true, "/tmp/x"},
        {"file://localhost/etc/hosts", true, "/etc/hosts"},
        {"file:/tmp/x", true, "/tmp/x"},
        {"file:///caf%C3%A9/%E2%82%AC", true, "/caf\u00E9/\u20AC"},
        {"file:///a%0Ab", true, "/a\nb"},
        {"file:///a?query#fragment", true, "/a"},
        {"file:///a%00b", true, std::nullopt},
        {"file://", true, std::nullopt},
        {"https://example.com/a", false, std::nullopt},
        {"/home/ann/a.txt", false, std::nullopt},
        {"", false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileURL::isFileURL(c.url), c.isFile) << c.url;
        EXPECT_EQ(FileURL::filePath(c.url), c.path) << c.url;
    }
}

// Paths that a URL would otherwise misread: spaces, "#", "?", "%", line feeds, non-ASCII.
TEST(FileURL, PathsBecomeURLsThatGiveThemBack) {
    for (const std::string path : {"/home/ann/Report 2025.pdf", "/tmp/#1?.txt", "/tmp/100%", "/a\nb",
                                   "/caf\u00E9/\u20AC", "/plain/path-with_safe.chars~"}) {
        const std::string url = FileURL::fromPath(path);
        EXPECT_TRUE(url.starts_with("file:///")) << url;
        // These characters would end the path early or break the URL, so they must be
        // percent-encoded; a "%" in the name must be too, which the round trip below shows with
        // "100%".
        EXPECT_EQ(url.find_first_of(" #?\n"), std::string::npos) << url;
        EXPECT_EQ(FileURL::filePath(url), path) << url;
    }
    EXPECT_EQ(FileURL::fromPath("/home/ann/a b.txt"), "file:///home/ann/a%20b.txt");
}
