/*
 * Checks the translation between X11 selection targets and pasteboard types in both directions,
 * using plain strings and byte values in place of a live selection. On the reading side, offered
 * target names become types, a wanted type becomes the targets worth requesting, and fetched bytes
 * become text or file URLs. On the writing side, typed data becomes the ordered list of targets to
 * offer. The tests share no state beyond two stateless conversion helpers, so they can run in any
 * order.
 */
#include "app/platform/x11/ClipboardTargets.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/platform/PasteboardTypes.h"

namespace vellumor::platform {
namespace {

namespace T = PasteboardTypes;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Copies the characters without a terminator. A literal passed here ends at its first zero byte,
// so data containing zeros has to be spelled out as a Bytes list, as the browser link below is.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
std::string text(const Bytes& value) { return std::string(value.begin(), value.end()); }

// Whole vectors are compared, so order and duplicates count as well as membership. Several targets
// for one type collapse into the place of the first: UTF8_STRING, text/plain and STRING before
// text/html give one string type, then html.
TEST(ClipboardTargets, TranslatesOfferedTargetsToTypesInTheOwnersOrder) {
    // The contents map holds what the owner would answer for a target, and types is the exact
    // result expected.
    struct Case {
        const char* what;
        std::vector<std::string> targets;
        std::map<std::string, std::string> contents;
        std::vector<std::string> types;
    };
    const std::vector<Case> cases{
        {"every text target is one type; housekeeping is dropped",
         {"TARGETS", "UTF8_STRING", "text/plain", "STRING", "TEXT", "COMPOUND_TEXT", "TIMESTAMP",
          "MULTIPLE", "SAVE_TARGETS", "text/html"},
         {},
         {T::string, T::html}},
        {"charset parameters ignore case", {"text/plain;charset=UTF-8"}, {}, {T::string}},
        {"rich text under any of its names", {"application/rtf", "text/richtext", "text/rtf"}, {}, {T::rtf}},
        {"pictures keep their order; Qt's own image target is dropped",
         {"application/x-qt-image", "image/tiff", "image/png", "image/jpeg", "image/gif",
          "image/webp", "image/heic"},
         {},
         {T::tiff, T::png, T::jpeg, T::gif, T::webp, T::heic}},
        {"a password manager's hint of secret is the concealed marker",
         {"x-kde-passwordManagerHint", "text/plain"},
         {{"x-kde-passwordManagerHint", "secret"}},
         {T::concealed, T::string}},
        {"any other hint says nothing",
         {"x-kde-passwordManagerHint", "text/plain"},
         {{"x-kde-passwordManagerHint", "public"}},
         {T::string}},
        {"the marker under its own name", {T::concealed, "UTF8_STRING"}, {}, {T::concealed, T::string}},
        {"the marker as a MIME type", {"text/plain", "application/x-nspasteboard-concealed-type"}, {},
         {T::string, T::concealed}},
        {"a URI list of files is a file list",
         {"text/uri-list", "text/plain"},
         {{"text/uri-list", "# comment\r\nfile:///tmp/a%20b\r\n"}},
         {T::fileURL, T::string}},
        {"a URI list of web links is not",
         {"text/uri-list", "UTF8_STRING"},
         {{"text/uri-list", "https://example.com/\r\n"}},
         {T::string}},
        {"a file manager's copied files", {"x-special/gnome-copied-files", "text/uri-list"},
         {{"text/uri-list", "file:///a\r\n"}}, {T::fileURL}},
        {"markers and unknown targets keep their names",
         {"org.nspasteboard.TransientType", "org.nspasteboard.source", "app.vellumor.Vellumor.item",
          "com.agilebits.onepassword", "text/x-moz-url"},
         {},
         {"org.nspasteboard.TransientType", "org.nspasteboard.source", "app.vellumor.Vellumor.item",
          "com.agilebits.onepassword", "text/x-moz-url"}},
    };
    for (const auto& c : cases) {
        auto read = [&](const std::string& target) -> std::optional<Bytes> {
            auto it = c.contents.find(target);
            // A target without an entry reads as no value, which differs from an empty one. Rows
            // with empty contents therefore show that their types follow from the target names
            // alone.
            if (it == c.contents.end()) return std::nullopt;
            return bytes(it->second);
        };
        EXPECT_EQ(ClipboardTargets::typesForTargets(c.targets, read), c.types) << c.what;
    }
}

TEST(ClipboardTargets, ReadsNoContentButTheHintAndTheUriList) {
    // The capture rules decide on the types before any content is read; only the two
    // targets whose meaning depends on their value may be looked at, and a copy marked
    // secret or concealed not even the URI list.
    const std::vector<std::string> offered{"UTF8_STRING", "text/html", "image/png", "text/rtf",
                                           "x-kde-passwordManagerHint", "text/uri-list",
                                           "org.nspasteboard.source"};
    // In the third and fourth rows the URI list is offered ahead of the concealed marker and still
    // must not be read. The translation therefore has to look through the whole offer for markers
    // before it reads anything, not decide target by target.
    struct Case {
        std::vector<std::string> targets;
        std::string hint;
        std::vector<std::string> asked;
    } cases[] = {
        {offered, "public", {"x-kde-passwordManagerHint", "text/uri-list"}},
        {offered, "secret", {"x-kde-passwordManagerHint"}},
        {{"text/uri-list", T::concealed, "UTF8_STRING"}, "", {}},
        {{"text/uri-list", "application/x-nspasteboard-concealed-type", "UTF8_STRING"}, "", {}},
        {{"text/uri-list", "UTF8_STRING"}, "", {"text/uri-list"}},
    };
    for (const Case& c : cases) {
        // A set records which targets were read, leaving the order and number of reads open.
        std::set<std::string> asked;
        auto read = [&](const std::string& target) -> std::optional<Bytes> {
            asked.insert(target);
            return bytes(target == "x-kde-passwordManagerHint" ? c.hint : "file:///a\r\n");
        };
        // The returned types are ignored here; what matters is what the call leaves in asked.
        ClipboardTargets::typesForTargets(c.targets, read);
        EXPECT_EQ(asked, std::set<std::string>(c.asked.begin(), c.asked.end())) << c.hint;
    }
}

TEST(ClipboardTargets, PicksTheBestOfferedTargetOfAType) {
    // The result follows preference, not the owner's order: STRING is offered first but comes
    // last, since it can carry only Latin-1.
    EXPECT_THAT(ClipboardTargets::offeredTargetsForType(T::string, {"STRING", "text/plain", "UTF8_STRING"}),
                ElementsAre("UTF8_STRING", "text/plain", "STRING"));
    // The target comes back in the owner's own spelling, upper-case UTF-8 included, because X11
    // target names are case-sensitive when requested.
    EXPECT_THAT(ClipboardTargets::offeredTargetsForType(T::string, {"TEXT", "text/plain;charset=UTF-8"}),
                ElementsAre("text/plain;charset=UTF-8"));
    EXPECT_THAT(ClipboardTargets::offeredTargetsForType(T::fileURL, {"text/uri-list", "x-special/gnome-copied-files"}),
                ElementsAre("x-special/gnome-copied-files", "text/uri-list"));
    EXPECT_THAT(ClipboardTargets::offeredTargetsForType("org.nspasteboard.source", {"org.nspasteboard.source"}),
                ElementsAre("org.nspasteboard.source"));
    // A picture in another format is no substitute: TIFF on offer gives nothing for PNG.
    EXPECT_THAT(ClipboardTargets::offeredTargetsForType(T::png, {"image/tiff"}), IsEmpty());
}

TEST(ClipboardTargets, DecodesLatin1StringsAndPassesUtf8Through) {
    // The single byte 0xE9 is é in Latin-1 but incomplete as UTF-8, so it must become the two
    // bytes C3 A9. Those same two bytes under UTF8_STRING must stay as they are, or they would
    // turn into two characters.
    EXPECT_EQ(ClipboardTargets::textFromTarget("STRING", Bytes{'c', 'a', 'f', 0xE9}), "caf\u00e9");
    EXPECT_EQ(ClipboardTargets::textFromTarget("UTF8_STRING", bytes("caf\u00e9")), "caf\u00e9");
}

TEST(ClipboardTargets, FindsFileUrlsInUriListsAndCopiedFileLists) {
    // The comment and the web link are skipped, the scheme matches in either case but keeps its
    // spelling, and a last line without a line break still counts.
    EXPECT_THAT(ClipboardTargets::fileURLsFromTarget(
                    "text/uri-list", bytes("# from a file manager\r\nfile:///tmp/a\r\nhttps://x.org/\r\nFILE:///tmp/b")),
                ElementsAre("file:///tmp/a", "FILE:///tmp/b"));
    // The first line names the operation, not a file. Percent escapes such as %20 stay encoded in
    // the result.
    EXPECT_THAT(ClipboardTargets::fileURLsFromTarget("x-special/gnome-copied-files",
                                                     bytes("cut\nfile:///tmp/a\nfile:///tmp/b%20c\n")),
                ElementsAre("file:///tmp/a", "file:///tmp/b%20c"));
    EXPECT_THAT(ClipboardTargets::fileURLsFromTarget("text/uri-list", bytes("https://x.org/")), IsEmpty());
}

TEST(ClipboardTargets, WritesEveryTargetOfEachTypeInOrder) {
    auto written = ClipboardTargets::targetsForWrite({
        {T::string, bytes("hello")},
        {T::ownItem, {}},
        {T::rtf, bytes("{\\rtf1 hello}")},
        {T::html, bytes("<b>hello</b>")},
    });
    std::vector<std::string> targets;
    for (const auto& item : written) targets.push_back(item.type);
    // One string entry expands to three targets, so the four inputs give six, and the indexes
    // below point at UTF8_STRING, the item marker and HTML.
    EXPECT_THAT(targets, ElementsAre("text/plain;charset=utf-8", "UTF8_STRING", "text/plain",
                                     "app.vellumor.Vellumor.item", "text/rtf", "text/html"));
    EXPECT_EQ(text(written[1].data), "hello");
    // An entry with empty data must still be offered.
    EXPECT_TRUE(written[3].data.empty());
    EXPECT_EQ(text(written[5].data), "<b>hello</b>");
}

TEST(ClipboardTargets, WritesFilesForFileManagersAndLinksForBrowsers) {
    auto files = ClipboardTargets::targetsForWrite({{T::fileURL, bytes("file:///tmp/a\nfile:///tmp/b%20c")}});
    // A fatal assertion, because the lines after it index into the vector.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].type, "text/uri-list");
    // The URI list ends each line with CRLF, the last included, while the copied-files form starts
    // with the operation and puts a bare LF between lines with none at the end.
    EXPECT_EQ(text(files[0].data), "file:///tmp/a\r\nfile:///tmp/b%20c\r\n");
    EXPECT_EQ(files[1].type, "x-special/gnome-copied-files");
    EXPECT_EQ(text(files[1].data), "copy\nfile:///tmp/a\nfile:///tmp/b%20c");

    auto link = ClipboardTargets::targetsForWrite({{T::string, bytes("https://x.org/")},
                                                   {T::url, bytes("https://x.org/")}});
    // Three text targets plus two for the link make five, so the link's own targets start at index
    // 3.
    ASSERT_EQ(link.size(), 5u);
    EXPECT_EQ(link[3].type, "text/x-moz-url");
    // UTF-16 in little-endian order with no byte order mark or terminator: 14 characters become 28
    // bytes.
    EXPECT_EQ(link[3].data, (Bytes{'h', 0, 't', 0, 't', 0, 'p', 0, 's', 0, ':', 0, '/', 0, '/', 0,
                                   'x', 0, '.', 0, 'o', 0, 'r', 0, 'g', 0, '/', 0}));
    EXPECT_EQ(link[4].type, "text/uri-list");
    EXPECT_EQ(text(link[4].data), "https://x.org/\r\n");
}

}  // namespace
}  // namespace vellumor::platform
