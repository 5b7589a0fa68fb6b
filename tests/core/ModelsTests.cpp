/*
 * Checks the model values by themselves (codes, identity, copying, retention cutoffs) and then the
 * JSON they turn into. The JSON tests encode through one small helper, decode entries through
 * another, and compare either exact text or the value read back. Entries are read strictly, so a
 * present member of the wrong type throws DecodingError, while a bad settings member falls back to
 * its default and leaves the others alone. Expected texts are spelled out because a round trip
 * alone would still pass if writer and reader changed together.
 */
#include "core/Json.h"
#include "core/Models.h"

#include <gtest/gtest.h>

#include <unordered_set>

using namespace vellumor;
using namespace std::chrono;

namespace {

// Takes calendar fields in UTC, whatever zone the machine is in. Going through sys_days gives
// midnight of that day, and the clock parts are then added as plain durations, so utc(2024, 3, 10,
// 16) is 16:00 UTC on that date.
Date utc(int y, unsigned m, unsigned d, int h = 0, int min = 0, int s = 0, int ms = 0) {
    return Date{sys_days{year{y} / month{m} / day{d}}} + hours{h} + minutes{min} + seconds{s} + milliseconds{ms};
}

// The parse result is dereferenced without a check, so the literal has to stay a well-formed UUID.
// Several tests below spell the same digits out in their expected JSON and must change along with
// it.
const UUID itemID = *UUID::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");

// Lets DecodingError through to the caller, which the tests of unreadable entries and dates depend
// on.
ClipItem decodeItem(std::string_view json) { return JsonDecoder().decode<ClipItem>(json); }

// The false asks for the layout without line breaks or spaces, so results can be compared with
// one-line literals.
std::string compact(const auto& value) { return JsonEncoder(false).encode(value); }

}  // namespace

TEST(Models, DefaultShortcutIsShiftCommandV) {
    EXPECT_EQ(Hotkey::defaultHotkey().keyCode, 9u);
    EXPECT_EQ(Hotkey::defaultHotkey().modifiers.rawValue, 12);
    // The modifier set is written as its bare raw number, not as a nested object. The expected
    // text of the default settings further down repeats these two numbers.
    EXPECT_EQ(compact(Hotkey::defaultHotkey()), R"({"keyCode":9,"modifiers":12})");
}

TEST(Models, EnumerationsRoundTripTheirCodesAndRejectOtherStrings) {
    // These loops cover just what the three lists hold, so a new enumerator is tested only once it
    // is added to its list.
    for (auto kind : allClipKinds) EXPECT_EQ(fromRawValue<ClipKind>(rawValue(kind)), kind);
    for (auto retention : allRetentions) EXPECT_EQ(fromRawValue<Retention>(rawValue(retention)), retention);
    for (auto position : allPanelPositions) EXPECT_EQ(fromRawValue<PanelPosition>(rawValue(position)), position);
    // Literal codes are checked as well, since the loops above would still pass if a code were
    // renamed in both directions at once.
    EXPECT_EQ(rawValue(ClipKind::link), "link");
    EXPECT_EQ(rawValue(Retention::forever), "forever");
    EXPECT_EQ(rawValue(PanelPosition::center), "center");
    // Matching is exact: a capital, a trailing space and the empty string each give no value
    // instead of the nearest kind.
    for (auto raw : {"Text", "video", "", "text "}) EXPECT_FALSE(fromRawValue<ClipKind>(raw)) << raw;
    EXPECT_FALSE(fromRawValue<Retention>("year"));
    EXPECT_FALSE(fromRawValue<PanelPosition>("Center"));
}

TEST(Models, UUIDReadsEitherCaseAndWritesUpperCase) {
    const auto lower = UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(lower);
    EXPECT_EQ(*lower, itemID);
    EXPECT_EQ(lower->string(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    // In turn: empty, one digit short, one digit too many, a missing hyphen made up for by an
    // extra digit so that the length is still 36, a letter that is not hexadecimal, and a brace in
    // place of a digit. A check of length alone would let the last three through.
    for (auto bad : {"", "0F8FAD5B-D9CB-469F-A165-70867728950", "0F8FAD5B-D9CB-469F-A165-70867728950EE",
                     "0F8FAD5BD9CB-469F-A165-70867728950E0", "0F8FAD5B-D9CB-469F-A165-70867728950G",
                     "{F8FAD5B-D9CB-469F-A165-70867728950E"})
        EXPECT_FALSE(UUID::parse(bad)) << bad;

    const UUID a = UUID::random(), b = UUID::random();
    EXPECT_NE(a, b);
    // Index 14 is the first digit of the third group (8 digits, a hyphen, 4 digits, a hyphen),
    // which holds the version. Index 19 starts the fourth group, where the two top bits 10 leave
    // only 8, 9, A or B; upper case is enough there because string() writes upper case.
    EXPECT_EQ(a.string()[14], '4');                           // version 4
    EXPECT_NE(std::string("89AB").find(a.string()[19]), std::string::npos);  // RFC 4122 variant
    EXPECT_EQ(UUID::parse(a.string()), a);
}

TEST(Models, DerivedValuesOfEntries) {
    // The two dates near the end are createdAt and copiedAt. Passing no copiedAt makes the entry
    // count as copied when it was created.
    ClipItem files = ClipItem::make(itemID, ClipKind::file, "/a\n/b", {"/a", "/b"}, std::nullopt, {}, std::nullopt,
                                    std::nullopt, utc(2024, 1, 1), std::nullopt, false, "f:1");
    EXPECT_EQ(files.copiedAt, files.createdAt);
    EXPECT_EQ(files.plainText(), "/a\n/b");

    ClipItem image = files;
    // The text "/a\n/b" is still in this copy, so the missing plain text below shows that the kind
    // decides, not whether text is there.
    image.kind = ClipKind::image;
    image.image = ImageInfo{10, 20, 300, itemID.string() + ".png", itemID.string() + "-preview.png"};
    EXPECT_EQ(image.plainText(), std::nullopt);
    EXPECT_EQ(image.blobFileNames(), (std::vector<std::string>{itemID.string() + ".png", itemID.string() + "-preview.png"}));
    // Entries are values: a copy's picture details are its own.
    const ClipItem before = image;
    // Dropping the thumbnail name must shorten the file list of this entry and leave the earlier
    // copy as it was; picture details shared between copies would break the check on the copy.
    image.image->thumbnailFileName.reset();
    EXPECT_EQ(image.blobFileNames(), std::vector<std::string>{itemID.string() + ".png"});
    EXPECT_EQ(before.image->thumbnailFileName, itemID.string() + "-preview.png");
    EXPECT_NE(before, image);
    image.image = std::nullopt;
    EXPECT_FALSE(image.image);
    EXPECT_NE(before, image);
    EXPECT_EQ(files, ClipItem(files));
    // And so are its lists.
    ClipItem more = files;
    more.filePaths.push_back("/c");
    EXPECT_EQ(files.filePaths, (std::vector<std::string>{"/a", "/b"}));
    EXPECT_EQ(more.filePaths, (std::vector<std::string>{"/a", "/b", "/c"}));
    more.filePaths.clear();
    EXPECT_TRUE(more.filePaths.empty());
    EXPECT_NE(more, files);

    ClipItem rich = files;
    rich.kind = ClipKind::link;
    rich.text = " https://example.com ";
    // Only the first two types yield a file. The lookup is exact, so "public.rtfd" is not taken
    // for "public.rtf" and the capitals of "PUBLIC.HTML" are not folded; types without a file name
    // are left out of the list, which otherwise follows the order of richTypes.
    rich.richTypes = {"public.rtf", "public.html", "public.rtfd", "PUBLIC.HTML"};
    // A link's text comes back with its outer spaces, as nothing is trimmed at this level.
    EXPECT_EQ(rich.plainText(), " https://example.com ");
    EXPECT_EQ(rich.blobFileNames(), (std::vector<std::string>{itemID.string() + ".rtf", itemID.string() + ".html"}));
    EXPECT_EQ(RichType::fileName(itemID, "public.tiff"), std::nullopt);
}

TEST(Models, ExcludedAppIdentityIsLowerCasedButEqualityIsExact) {
    const ExcludedApp upper{"com.Example.App", "Example"}, lower{"com.example.app", "Example"};
    EXPECT_NE(upper, lower);
    EXPECT_EQ(upper.id(), lower.id());
    EXPECT_EQ(upper.id(), "com.example.app");
    // Full Unicode lower-casing, not just ASCII.
    EXPECT_EQ((ExcludedApp{"COM.ÄPFEL.ΣΟΦΙΑ", "x"}.id()), "com.äpfel.σοφια");
    // Three insertions leave two members: the repeated value is dropped, but the two spellings
    // both stay because the set goes by exact equality and not by id().
    std::unordered_set<ExcludedApp> set{upper, lower, upper};
    EXPECT_EQ(set.size(), 2u);
}

TEST(Models, RetentionCutoffIsCalendarArithmetic) {
    // The cutoff keeps the local clock time, not a fixed number of hours. In the first case 16:00
    // UTC on 10 March is 12:00 in New York at UTC-4; a week earlier 12:00 was at UTC-5, which is
    // 17:00 UTC. Subtracting 7 times 24 hours would give 16:00 instead.
    struct Case {
        Retention retention;
        const char* zone;
        Date now;
        Date expected;
    } cases[] = {
        // New York enters daylight saving time on 2024-03-10: that day has 23 hours.
        {Retention::week, "America/New_York", utc(2024, 3, 10, 16), utc(2024, 3, 3, 17)},
        {Retention::day, "America/New_York", utc(2024, 3, 10, 16), utc(2024, 3, 9, 17)},
        {Retention::day, "America/New_York", utc(2024, 3, 11, 16), utc(2024, 3, 10, 16)},
        // Amsterdam leaves daylight saving time on 2024-10-27: that day has 25 hours.
        {Retention::day, "Europe/Amsterdam", utc(2024, 10, 28, 11), utc(2024, 10, 27, 11)},
        {Retention::day, "Europe/Amsterdam", utc(2024, 10, 27, 11), utc(2024, 10, 26, 10)},
        {Retention::month, "Europe/Amsterdam", utc(2024, 4, 15, 10), utc(2024, 3, 15, 11)},
        // One month back from the 31st lands on the last day of the shorter month.
        {Retention::month, "UTC", utc(2024, 3, 31, 10, 0, 0, 5), utc(2024, 2, 29, 10, 0, 0, 5)},
        {Retention::month, "UTC", utc(2023, 3, 31, 10), utc(2023, 2, 28, 10)},
        {Retention::month, "UTC", utc(2024, 1, 15, 10), utc(2023, 12, 15, 10)},
    };
    // The zone is passed in with each case, so the results do not depend on where the tests run,
    // though the named zones have to be known to the system.
    for (const auto& c : cases) {
        EXPECT_EQ(cutoff(c.retention, c.now, Calendar{c.zone}), c.expected)
            << rawValue(c.retention) << " " << c.zone << " " << iso8601String(c.now);
    }
    // Parts below a millisecond must survive the trip through calendar fields. In UTC a day is
    // exactly 24 hours, so plain subtraction gives the expected value.
    const Date fine = utc(2024, 5, 1, 8) + nanoseconds{123456789};
    EXPECT_EQ(cutoff(Retention::day, fine, Calendar{"UTC"}), fine - hours{24});
    // Keeping forever is expressed as no cutoff at all, so callers have to handle the empty
    // result.
    EXPECT_EQ(cutoff(Retention::forever, fine, Calendar{"UTC"}), std::nullopt);
    // The machine's own zone differs from place to place, so no more than its presence can be
    // checked.
    EXPECT_FALSE(Calendar::current().timeZoneID.empty());
}

TEST(ModelsJson, EntryIsWrittenWithSortedMembersAndOnlyPresentOptionals) {
    const ClipItem item = ClipItem::make(itemID, ClipKind::text, "a/b \"é\"\n", {}, std::nullopt, {}, std::nullopt,
                                         std::nullopt, utc(2024, 3, 5, 14, 7, 9, 250), utc(2024, 3, 6), false, "t:ab");
    // Members come in byte order of their names, which JsonWriter enforces by throwing on a key
    // out of order. Absent optionals leave no trace, not even a null, while empty lists and a
    // false flag are still written.
    EXPECT_EQ(compact(item),
              R"({"contentHash":"t:ab","copiedAt":"2024-03-06T00:00:00.000Z","createdAt":"2024-03-05T14:07:09.250Z",)"
              R"("filePaths":[],"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","isPinned":false,"kind":"text",)"
              R"("richTypes":[],"text":"a\/b \"é\"\n"})");

    ClipItem image = item;
    image.kind = ClipKind::image;
    image.image = ImageInfo{3, 4, 5, "x.png", std::nullopt};
    image.sourceAppName = "Preview";
    image.sourceBundleID = "org.gnome.Loupe";
    const std::string json = compact(image);
    // The fragment runs on into "isPinned" to fix where the picture sits among the members. It
    // also shows that a missing thumbnail name is left out of the nested object.
    EXPECT_NE(json.find(R"("image":{"byteCount":5,"fileName":"x.png","height":4,"width":3},"isPinned")"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find(R"("sourceAppName":"Preview","sourceBundleID":"org.gnome.Loupe","text")"), std::string::npos)
        << json;
}

TEST(ModelsJson, EntryReadsBackEqualExceptForSubMillisecondParts) {
    // The creation time carries 999 microseconds beyond its 250 milliseconds. The written form has
    // three fraction digits and cuts off the rest, so .250999 reads back as .250 and not .251.
    ClipItem item = ClipItem::make(itemID, ClipKind::image, "", {}, ImageInfo{1920, 1080, 123456, "A.png", "A-preview.png"},
                                   {"public.rtf"}, "org.gimp.GIMP", "GNU Image Manipulation Program",
                                   utc(2024, 3, 5, 14, 7, 9, 250) + microseconds{999}, utc(2024, 3, 5, 15), true,
                                   "i:0123");
    ClipItem back = decodeItem(compact(item));
    EXPECT_EQ(back.createdAt, utc(2024, 3, 5, 14, 7, 9, 250));
    // Puts the lost microseconds back, so that the comparison below covers all other members in
    // one go.
    back.createdAt = item.createdAt;
    EXPECT_EQ(back, item);

    // This time falls on a whole millisecond, so the entry must come back equal without any
    // adjustment, including the copiedAt taken from createdAt.
    item = ClipItem::make(itemID, ClipKind::file, "/tmp/ä b\n/x", {"/tmp/ä b", "/x"}, std::nullopt, {}, std::nullopt,
                          std::nullopt, utc(1999, 12, 31, 23, 59, 59, 999), std::nullopt, false, "f:00");
    EXPECT_EQ(decodeItem(compact(item)), item);
}

TEST(ModelsJson, RecognizedTextIsWrittenInOrderOnlyWhenPresentAndReadBack) {
    ClipItem picture = ClipItem::make(itemID, ClipKind::image, "", {}, ImageInfo{3, 4, 5, "x.png", std::nullopt}, {},
                                      std::nullopt, std::nullopt, utc(2024, 3, 5), std::nullopt, false, "i:ab");
    const std::string without = compact(picture);
    EXPECT_EQ(without.find("recognizedText"), std::string::npos);
    EXPECT_EQ(decodeItem(without).recognizedText, std::nullopt);

    picture.recognizedText = "Budget Q3\n\"Totaal\" \xE2\x82\xAC 1/2";
    const std::string with = compact(picture);
    // The fragment includes both neighbours to fix the order: "recognizedText" goes after "kind"
    // and before "richTypes". The line break, quotes and slash are escaped, while the euro sign,
    // given above as three bytes, is written as it is.
    EXPECT_NE(with.find(R"("kind":"image","recognizedText":"Budget Q3\n\"Totaal\" € 1\/2","richTypes")"),
              std::string::npos)
        << with;
    EXPECT_EQ(decodeItem(with), picture);

    // The estimate that sizes the writer's buffer covers the text too.
    picture.recognizedText = std::string(60000, 'w');
    // The estimate may be too large but not too small; here the text alone adds 60,000 bytes, none
    // of which need escaping.
    EXPECT_GE(expectedJSONBytes(picture), compact(picture).size());
}

TEST(ModelsJson, RecognizedTextIsCappedWhereACharacterStarts) {
    // The limit counts bytes, not characters. With a two-byte character after limit - 1 letters
    // the text is limit + 1 bytes long, and a cut at the limit would split the character, so it is
    // dropped whole and limit - 1 bytes are kept. When a four-byte character ends exactly at the
    // limit, it stays and only the "x" behind it goes.
    const auto limit = static_cast<std::size_t>(Limits::maxRecognizedTextBytes);
    const std::string ascii(limit, 'a');
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    } cases[] = {
        {"at the limit", ascii, ascii},
        {"one byte over", ascii + "b", ascii},
        {"two-byte character across the limit", ascii.substr(1) + "\xC3\xA9", ascii.substr(1)},
        {"four-byte character across the limit", ascii.substr(2) + "\xF0\x9F\x94\x91", ascii.substr(2)},
        {"four-byte character ending at the limit", ascii.substr(4) + "\xF0\x9F\x94\x91x",
         ascii.substr(4) + "\xF0\x9F\x94\x91"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(cappedRecognizedText(c.text), c.kept);
        // A document written elsewhere with a longer text is capped when read.
        ClipItem picture = ClipItem::make(itemID, ClipKind::image, "", {}, ImageInfo{1, 1, 1, "x.png", std::nullopt},
                                          {}, std::nullopt, std::nullopt, utc(2024, 3, 5), std::nullopt, false, "i:ab");
        picture.recognizedText = c.text;
        EXPECT_EQ(decodeItem(compact(picture)).recognizedText, c.kept);
    }
}

TEST(ModelsJson, EntryWithOnlyRequiredMembersTakesDefaults) {
    // A null counts as absent for an optional member, and unknown members are skipped whatever
    // they contain. The lower-case id and the date without a fraction are both accepted forms.
    const ClipItem item = decodeItem(
        R"({"id":"0f8fad5b-d9cb-469f-a165-70867728950e","kind":"link","createdAt":"2024-03-05T14:07:09Z",)"
        R"("text":null,"image":null,"unknown":[1,{"x":2}]})");
    // Without a contentHash the entry takes its own id as the hash, in the upper-case form even
    // though the document had it in lower case. copiedAt falls back to createdAt.
    EXPECT_EQ(item, ClipItem::make(itemID, ClipKind::link, "", {}, std::nullopt, {}, std::nullopt, std::nullopt,
                                   utc(2024, 3, 5, 14, 7, 9), std::nullopt, false, "0F8FAD5B-D9CB-469F-A165-70867728950E"));
}

TEST(ModelsJson, UnreadableEntriesFail) {
    // Well-formed parts shared by the cases, so that a case can go wrong in the one member it is
    // about. The bare 0 is a valid date, as the next test shows.
    const std::string id = R"("id":"0F8FAD5B-D9CB-469F-A165-70867728950E")";
    const std::string date = R"("createdAt":0)";
    const std::string cases[] = {
        "{" + date + R"(,"kind":"text"})",                          // no id
        R"({"id":null,"kind":"text",)" + date + "}",                // null id
        R"({"id":"not-a-uuid","kind":"text",)" + date + "}",
        "{" + id + "," + date + "}",                                // no kind
        "{" + id + R"(,"kind":"video",)" + date + "}",
        "{" + id + R"(,"kind":"Text",)" + date + "}",
        "{" + id + R"(,"kind":"text"})",                            // no createdAt
        "{" + id + R"(,"kind":"text","createdAt":true})",
        // Present members of the wrong type fail even where a missing one has a default.
        "{" + id + R"(,"kind":"text","text":5,)" + date + "}",
        "{" + id + R"(,"kind":"text","filePaths":"/a",)" + date + "}",
        "{" + id + R"(,"kind":"file","filePaths":["/a",7],)" + date + "}",
        "{" + id + R"(,"kind":"text","richTypes":{},)" + date + "}",
        "{" + id + R"(,"kind":"text","isPinned":"yes",)" + date + "}",
        "{" + id + R"(,"kind":"text","isPinned":1,)" + date + "}",
        "{" + id + R"(,"kind":"text","contentHash":[],)" + date + "}",
        "{" + id + R"(,"kind":"text","sourceAppName":false,)" + date + "}",
        "{" + id + R"(,"kind":"image","recognizedText":["Budget"],)" + date + "}",
        "{" + id + R"(,"kind":"text","copiedAt":"later",)" + date + "}",
        "{" + id + R"(,"kind":"image","image":{"width":1,"height":1,"fileName":"a.png"},)" + date + "}",
        "{" + id + R"(,"kind":"image","image":{"width":1.5,"height":1,"byteCount":1,"fileName":"a.png"},)" + date + "}",
        "{" + id + R"(,"kind":"image","image":{"width":1,"height":1,"byteCount":1,"fileName":"a.png","thumbnailFileName":2},)" + date + "}",
        "[]",
        R"("text")",
    };
    for (const auto& json : cases) EXPECT_THROW(decodeItem(json), DecodingError) << json;
}

TEST(ModelsJson, DatesReadInThreeFormsAndRejectOthers) {
    // A bare number is a count of seconds from the start of 2001 in UTC, and may be negative or
    // have a fraction: -86400 is one day earlier, 31 December 2000. The fractions used are
    // quarters, which a double holds exactly, so the results can be compared for equality.
    struct Case {
        const char* json;
        Date expected;
    } accepted[] = {
        {"0", utc(2001, 1, 1)},
        {"-86400", utc(2000, 12, 31)},
        {"1.25", utc(2001, 1, 1, 0, 0, 1, 250)},
        {"731340429.25", utc(2024, 3, 5, 14, 7, 9, 250)},
        {R"("2024-03-05T14:07:09Z")", utc(2024, 3, 5, 14, 7, 9)},
        {R"("2024-03-05T14:07:09.250Z")", utc(2024, 3, 5, 14, 7, 9, 250)},
        {R"("2024-02-29T23:59:59.999Z")", utc(2024, 2, 29, 23, 59, 59, 999)},
    };
    const std::string prefix = R"({"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","kind":"text","createdAt":)";
    for (const auto& c : accepted) EXPECT_EQ(decodeItem(prefix + c.json + "}").createdAt, c.expected) << c.json;

    // A text date needs the "T", a capital "Z" and either no fraction or exactly three digits;
    // offsets are refused. The day has to exist, hour 24 does not count, and the year 9999 is
    // refused because it lies beyond what Date can hold.
    for (auto text : {"yesterday", "", "2024-03-05 14:07:09Z", "2024-03-05T14:07:09.25Z", "2024-03-05T14:07:09.2500Z",
                      "2024-03-05T14:07:09+01:00", "2023-02-29T00:00:00Z", "2024-03-05T24:00:00Z",
                      "2024-13-05T14:07:09Z", "9999-03-05T14:07:09Z", "2024-03-05T14:07:09.250z"}) {
        // Caught by hand because the message is checked too: it has to repeat the refused text.
        // ADD_FAILURE does not stop the test, so the remaining texts are still tried.
        try {
            decodeItem(prefix + "\"" + text + "\"}");
            ADD_FAILURE() << "accepted " << text;
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.what(), std::string("Invalid date ") + text);
        }
    }
    // A number far outside the range of Date has to fail instead of overflowing in the conversion.
    EXPECT_THROW(decodeItem(prefix + "1e300}"), DecodingError);
}

TEST(ModelsJson, SettingsRoundTripThroughThePrettyWriter) {
    // Values away from the defaults matter here: the decoder fills in the default for a member it
    // cannot read, so a lost member that held its default would go unnoticed.
    AppSettings settings;
    settings.hotkey = Hotkey{49, {Hotkey::Modifiers::control | Hotkey::Modifiers::option}};
    settings.retention = Retention::forever;
    settings.panelPosition = PanelPosition::center;
    settings.excludedApps = {{"org.keepassxc.KeePassXC", "KeePassXC"}, {"a/b", "\xF0\x9F\x94\x91"}};
    settings.isPaused = true;
    settings.hasSeenWelcome = true;
    settings.findsTextInPictures = false;
    settings.pasteNextHotkey = Hotkey{45, {Hotkey::Modifiers::control | Hotkey::Modifiers::shift}};
    settings.mergeSeparator = MergeSeparator::space;
    settings.recordsMouseSelections = true;
    const std::string pretty = JsonEncoder(true).encode(settings);
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // test for a prefix.
    EXPECT_EQ(pretty.rfind("{\n  \"excludedApps\" : [\n    {\n      \"bundleID\" : \"org.keepassxc.KeePassXC\",", 0), 0u)
        << pretty;
    EXPECT_EQ(JsonDecoder().decode<AppSettings>(pretty), settings);

    // The 16 characters are exactly the opening brace, the first name and its colon. The default
    // list of apps that follows is skipped, so changes to it do not disturb this test.
    EXPECT_EQ(compact(AppSettings{}).substr(0, 16), R"({"excludedApps":)");
    // Two written names differ from their fields: findsTextInPictures becomes "findTextInPictures"
    // and recordsMouseSelections becomes "recordMouseSelections". The fragment starts at the end
    // of the app list and runs to the closing brace, so it fixes the whole remainder.
    EXPECT_NE(compact(AppSettings{}).find(R"(],"findTextInPictures":true,"hasSeenWelcome":false,"hotkey":{"keyCode":9,"modifiers":12},)"
                                          R"("isPaused":false,"mergeSeparator":"lineBreak","panelPosition":"pointer",)"
                                          R"("pasteNextHotkey":{"keyCode":45,"modifiers":12},"recordMouseSelections":false,"retention":"month"})"),
              std::string::npos);
}

TEST(ModelsJson, SettingsFallBackMemberByMember) {
    const auto decode = [](std::string_view json) { return JsonDecoder().decode<AppSettings>(json); };
    const AppSettings defaults;
    EXPECT_EQ(defaults.excludedApps, PasswordManagers::defaults());
    EXPECT_EQ(decode("{}"), defaults);

    AppSettings paused = defaults;
    paused.isPaused = true;
    // "year" is not a known retention, so the default stays, yet the member next to it is still
    // read.
    EXPECT_EQ(decode(R"({"retention":"year","isPaused":true})"), paused);
    AppSettings notReading = defaults;
    notReading.findsTextInPictures = false;
    EXPECT_EQ(decode(R"({"findTextInPictures":false})"), notReading);
    // Booleans are not converted: the string "false" here and the number 1 below count as
    // unreadable and leave the default.
    EXPECT_EQ(decode(R"({"findTextInPictures":"false"})"), defaults);
    AppSettings selecting = defaults;
    selecting.recordsMouseSelections = true;
    EXPECT_EQ(decode(R"({"recordMouseSelections":true})"), selecting);
    EXPECT_EQ(decode(R"({"recordMouseSelections":1})"), defaults);
    // One app without a name discards the whole list, including the good first app, and the
    // default list is used instead.
    EXPECT_EQ(decode(R"({"excludedApps":[{"bundleID":"a","name":"A"},{"bundleID":"b"}]})"), defaults);

    // Every member bad at once: still defaults, and one good member is kept.
    AppSettings centred = defaults;
    centred.panelPosition = PanelPosition::center;
    // The key code 4294967296 is 2^32, one more than 32 bits can hold; it has to be refused and
    // not wrap round to 0.
    EXPECT_EQ(decode(R"({"hotkey":{"keyCode":4294967296,"modifiers":1},"retention":7,"panelPosition":"center",)"
                     R"("excludedApps":{},"isPaused":"true","hasSeenWelcome":null,"findTextInPictures":0})"),
              centred);
    EXPECT_EQ(decode(R"({"hotkey":{"keyCode":-1,"modifiers":1}})"), defaults);
    EXPECT_EQ(decode(R"({"mergeSeparator":"tab","pasteNextHotkey":{"keyCode":"n"}})"), defaults);
    AppSettings spaced = defaults;
    spaced.mergeSeparator = MergeSeparator::nothing;
    EXPECT_EQ(decode(R"({"mergeSeparator":"nothing"})"), spaced);
    // A shortcut is taken whole or not at all: key code 1 without modifiers is not combined with
    // the default modifiers.
    EXPECT_EQ(decode(R"({"hotkey":{"keyCode":1}})"), defaults);

    // An empty list and zeros are readable values and must be kept. Treating them as missing would
    // bring back the default apps after a user had removed them all.
    AppSettings emptyList = defaults;
    emptyList.excludedApps.clear();
    emptyList.hotkey = Hotkey{0, {0}};
    EXPECT_EQ(decode(R"({"excludedApps":[],"hotkey":{"keyCode":0,"modifiers":0}})"), emptyList);

    // The fallback works only inside an object. When the document is something else, or is not
    // JSON at all, decoding throws, so the caller can tell this from settings that merely lack
    // members.
    for (auto notObject : {"[]", "\"settings\"", "null", "not json", ""})
        EXPECT_THROW(decode(notObject), DecodingError) << notObject;
}
