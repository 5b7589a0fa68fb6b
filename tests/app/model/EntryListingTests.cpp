// What `vellumor list` prints of an entry, and what `vellumor get` gives of it.
#include "app/model/EntryContent.h"
#include "app/model/EntryListing.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <fstream>

#include "core/Store.h"

namespace vellumor {
namespace {

using CommandProtocol::Format;

// Midnight UTC on 1 January 2026 plus 123 milliseconds, so that output which loses the fraction
// fails the JSON test.
const Date someDate = Date(std::chrono::milliseconds(1767225600123));

ClipItem entry(ClipKind kind, std::string text = {}) {
    ClipItem item;
    item.id = *UUID::parse("06856E0B-F8C3-44C1-868A-C7AC6792E31A");
    item.kind = kind;
    item.text = std::move(text);
    item.createdAt = someDate;
    // Five seconds after creation, so that mixing up the two dates shows.
    item.copiedAt = someDate + std::chrono::seconds(5);
    return item;
}

// Names a blob that no test writes; it serves where only the description of a picture counts.
ClipItem picture() {
    ClipItem item = entry(ClipKind::image);
    item.image = ImageInfo{640, 480, 12345, "picture.png", std::nullopt};
    return item;
}

ClipItem files(std::vector<std::string> paths) {
    ClipItem item = entry(ClipKind::file);
    item.filePaths = BoxedList<std::string>(std::move(paths));
    return item;
}

TEST(EntryListingTest, APreviewIsOneLineWithItsControlCharactersVisible) {
    // A backslash is doubled so that a typed \n and a real line break stay apart in the output.
    // Control characters without a short form become \x and two hex digits, so an escape sequence
    // reaches the terminal as harmless to its state as plain letters.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"tab\there", "tab\\there"},
        {"two\nlines\r\n", "two\\nlines\\r\\n"},
        {"back\\slash", "back\\\\slash"},
        {"escape \x1B[31m bell \x07 delete \x7F", "escape \\x1b[31m bell \\x07 delete \\x7f"},
        {std::string("nul \0 inside", 12), "nul \\x00 inside"},
        {"trailing spaces   ", "trailing spaces   "},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        // Bytes that are not UTF-8 are shown as bytes, never passed to a terminal.
        {"bad \xC3 lead \xFF and overlong \xC0\xAF", "bad \\xc3 lead \\xff and overlong \\xc0\\xaf"},
        {"surrogate \xED\xA0\x80", "surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& [text, shown] : cases) EXPECT_EQ(EntryListing::preview(entry(ClipKind::text, text)), shown) << text;
}

TEST(EntryListingTest, ALongPreviewIsCutAtACharacterAndMarked) {
    // The limit counts characters of the entry, not bytes and not what escaping makes of them.
    // Exactly this many stay whole; one more is cut and marked. Euro signs take three bytes each,
    // hence 3 * most below, and escaped line breaks take two, hence 2 * most.
    const std::size_t most = EntryListing::previewCharacters;
    EXPECT_EQ(EntryListing::preview(entry(ClipKind::text, std::string(most, 'a'))), std::string(most, 'a'));
    EXPECT_EQ(EntryListing::preview(entry(ClipKind::text, std::string(most + 1, 'a'))), std::string(most, 'a') + "…");
    std::string euros;
    for (std::size_t i = 0; i < most + 5; ++i) euros += "\xE2\x82\xAC";
    EXPECT_EQ(EntryListing::preview(entry(ClipKind::text, euros)), euros.substr(0, 3 * most) + "…");
    // A 2 MiB text is never escaped whole for one line.
    EXPECT_EQ(EntryListing::preview(entry(ClipKind::text, std::string(Limits::maxTextBytes, '\n'))).size(),
              2 * most + std::string("…").size());
}

TEST(EntryListingTest, PicturesAndFilesHaveALineToo) {
    EXPECT_EQ(EntryListing::preview(picture()), "[picture 640x480]");
    ClipItem read = picture();
    read.recognizedText = Boxed<std::string>(std::string("  Invoice\n42  "));
    // Recognised text is trimmed at both ends, while the line break inside it is escaped like any
    // other.
    EXPECT_EQ(EntryListing::preview(read), "[picture 640x480] Invoice\\n42");
    EXPECT_EQ(EntryListing::preview(files({"/home/ann/a.txt", "/home/ann/b c.txt"})),
              "/home/ann/a.txt\\n/home/ann/b c.txt");
}

TEST(EntryListingTest, ALineIsTheIDATabAndThePreviewEndedAsAsked) {
    const ClipItem item = entry(ClipKind::text, "two\nlines");
    std::string lines, nulls;
    EntryListing::append(lines, item, Format::lines);
    EntryListing::append(nulls, item, Format::null);
    EXPECT_EQ(lines, "06856E0B-F8C3-44C1-868A-C7AC6792E31A\ttwo\\nlines\n");
    // 36 characters of id, a tab, 10 of preview and the closing NUL make 48. The length is spelled
    // out because the literal would otherwise end at the NUL. The preview stays escaped in this
    // format too.
    EXPECT_EQ(nulls, std::string("06856E0B-F8C3-44C1-868A-C7AC6792E31A\ttwo\\nlines\0", 48));
}

// Appends one entry as JSON and parses it again, so the tests compare values and not the spelling
// of the output.
QJsonObject jsonOf(const ClipItem& item) {
    std::string out;
    EntryListing::append(out, item, Format::json);
    EXPECT_TRUE(out.ends_with('\n'));
    // The first line break found is also the last character, so breaks inside the content must
    // have been escaped and a script can split the output by lines.
    EXPECT_EQ(out.find('\n'), out.size() - 1) << "one object per line";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << out;
    return document.object();
}

TEST(EntryListingTest, JSONHoldsWhatScriptsNeedAndReadsBack) {
    ClipItem text = entry(ClipKind::text, "line \"one\"\n\ttwo/three  ");
    text.isPinned = true;
    text.sourceAppName = SharedString("Text Editor");
    text.sourceBundleID = SharedString("org.gnome.TextEditor");
    const QJsonObject textObject = jsonOf(text);
    EXPECT_EQ(textObject["id"].toString(), "06856E0B-F8C3-44C1-868A-C7AC6792E31A");
    EXPECT_EQ(textObject["kind"].toString(), "text");
    EXPECT_EQ(textObject["pinned"].toBool(), true);
    // JSON carries the whole text with its quotes, tab and trailing spaces, not the shortened
    // preview.
    EXPECT_EQ(textObject["text"].toString().toStdString(), text.text);
    EXPECT_EQ(textObject["source"].toString(), "Text Editor");
    EXPECT_EQ(textObject["sourceID"].toString(), "org.gnome.TextEditor");
    EXPECT_EQ(textObject["createdAt"].toString(), "2026-01-01T00:00:00.123Z");
    EXPECT_EQ(textObject["copiedAt"].toString(), "2026-01-01T00:00:05.123Z");
    // Fields that do not apply to the kind are left out, not written as empty values.
    EXPECT_FALSE(textObject.contains("files") || textObject.contains("image"));

    ClipItem read = picture();
    read.recognizedText = Boxed<std::string>(std::string("Total: 42"));
    const QJsonObject pictureObject = jsonOf(read);
    EXPECT_EQ(pictureObject["kind"].toString(), "image");
    EXPECT_EQ(pictureObject["pinned"].toBool(), false);
    EXPECT_EQ(pictureObject["image"].toObject()["width"].toInt(), 640);
    EXPECT_EQ(pictureObject["image"].toObject()["height"].toInt(), 480);
    EXPECT_EQ(pictureObject["image"].toObject()["bytes"].toInt(), 12345);
    EXPECT_EQ(pictureObject["recognizedText"].toString(), "Total: 42");
    EXPECT_FALSE(pictureObject.contains("text") || pictureObject.contains("source"));

    const QJsonObject filesObject = jsonOf(files({"/home/ann/a.txt", "/tmp/b\nc"}));
    EXPECT_EQ(filesObject["kind"].toString(), "file");
    // An array keeps a path with a line break in it as one element.
    EXPECT_EQ(filesObject["files"].toArray(), QJsonArray({"/home/ann/a.txt", "/tmp/b\nc"}));
}

TEST(EntryContentTest, EachKindOffersItsOwnFormFirstAndTheOthersByTheirNames) {
    ClipItem rich = entry(ClipKind::text, "x");
    rich.richTypes = BoxedList<std::string>(std::vector<std::string>{std::string(RichType::html)});
    struct Case {
        ClipItem item;
        std::vector<std::string> types;
    };
    // The order is part of the result, as the first type is the one given when none is asked for.
    // A link is text first and a URI list second; files are the other way round.
    const Case cases[] = {
        {entry(ClipKind::text, "x"), {"text/plain;charset=utf-8"}},
        {rich, {"text/plain;charset=utf-8", "text/html"}},
        {entry(ClipKind::link, "https://example.org"), {"text/plain;charset=utf-8", "text/uri-list"}},
        {picture(), {"image/png"}},
        {files({"/a"}), {"text/uri-list", "text/plain;charset=utf-8"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EntryContent::types(c.item), c.types) << rawValue(c.item.kind);
        // An empty name stands for no particular type, and picks the entry's own form.
        EXPECT_EQ(EntryContent::typeFor(c.item, ""), c.types.front());
    }
    const ClipItem text = entry(ClipKind::text, "x");
    // Letter case, the space before the charset and the charset itself make no difference, and the
    // short names work too. The answer is always the entry's own spelling, ready to be handed to
    // content().
    for (const char* name : {"text/plain", "TEXT/PLAIN; charset=UTF-8", "UTF8_STRING", "text"})
        EXPECT_EQ(EntryContent::typeFor(text, name), "text/plain;charset=utf-8") << name;
    EXPECT_EQ(EntryContent::typeFor(rich, "TEXT/HTML"), "text/html");
    // What the entry lacks: a picture as text, a rich form it was not copied with.
    EXPECT_EQ(EntryContent::typeFor(picture(), "text/plain"), std::nullopt);
    // The same name is accepted for the rich entry above, so what counts is the forms this entry
    // was copied with.
    EXPECT_EQ(EntryContent::typeFor(text, "text/html"), std::nullopt);
    EXPECT_EQ(EntryContent::typeFor(text, "image/png"), std::nullopt);
    EXPECT_EQ(EntryContent::typeFor(text, "application/octet-stream"), std::nullopt);
}

TEST(EntryContentTest, GivesTheBytesOfEachForm) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Store store(folder.path().toStdString());
    // Shares the store with the test, so a blob written below can be found through the engine.
    const HistoryEngine engine(store);

    const ClipItem text = entry(ClipKind::text, "  spaces and\nlines  \n");
    // Plain text comes back byte for byte, with the outer white space that a link loses.
    EXPECT_EQ(EntryContent::content(text, engine, "text/plain;charset=utf-8"), EntryContent::Content(text.text));
    // Only the ends are trimmed: the space inside the address stays as it is, and the line ends
    // with CR LF as URI lists do.
    const ClipItem link = entry(ClipKind::link, " https://example.org/a b \n");
    EXPECT_EQ(EntryContent::content(link, engine, "text/uri-list"),
              EntryContent::Content(std::string("https://example.org/a b\r\n")));
    const ClipItem copied = files({"/home/ann/a b.txt", "/tmp/c"});
    // Each path becomes a file URL with its space written as %20. The plain text form below keeps
    // the paths as they are, one per line.
    EXPECT_EQ(EntryContent::content(copied, engine, "text/uri-list"),
              EntryContent::Content(std::string("file:///home/ann/a%20b.txt\r\nfile:///tmp/c\r\n")));
    EXPECT_EQ(EntryContent::content(copied, engine, "text/plain;charset=utf-8"),
              EntryContent::Content(std::string("/home/ann/a b.txt\n/tmp/c\n")));
    // A picture gives the location of its blob, not the bytes. No such file was written here, so
    // the answer does not depend on its being there, unlike the rich form below.
    EXPECT_EQ(EntryContent::content(picture(), engine, "image/png"),
              EntryContent::Content(store.blobURL("picture.png")));
    EXPECT_EQ(EntryContent::content(picture(), engine, "text/plain;charset=utf-8"), std::nullopt);

    // A rich form is read from its stored file; one that is gone is not there.
    ClipItem rich = entry(ClipKind::text, "x");
    rich.richTypes = BoxedList<std::string>(std::vector<std::string>{std::string(RichType::html)});
    // The entry lists HTML among its types, but without the stored file there is no content to
    // give.
    EXPECT_EQ(EntryContent::content(rich, engine, "text/html"), std::nullopt);
    const std::vector<std::uint8_t> html{'<', 'b', '>', 'x'};
    // The file name is derived from the entry's id and the type, so the blob must be written under
    // this very id to be found.
    store.writeBlob(html, *RichType::fileName(rich.id, RichType::html));
    // The same call that gave nothing before now succeeds, so the missing file was not remembered.
    // The unfinished markup comes back just as it was stored.
    EXPECT_EQ(EntryContent::content(rich, engine, "text/html"), EntryContent::Content(std::string("<b>x")));
}

}  // namespace
}  // namespace vellumor
