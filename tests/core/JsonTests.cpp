#include "core/Json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace vellumor;

TEST(JsonWriter, EscapesOnlyWhatItMustAndRepairsBrokenText) {
    struct Case {
        std::string input;
        std::string written;
    } cases[] = {
        {"a/b", R"("a\/b")"},
        {"\"\\", R"("\"\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
        {"é 漢字 🔑 \u2028", "\"é 漢字 🔑 \u2028\""},
        // Ill-formed UTF-8 (a lone continuation byte, a cut sequence, an overlong form, a surrogate)
        // becomes U+FFFD, so a document is never written that cannot be read back.
        {"a\x80" "b", "\"a\uFFFDb\""},
        {"\xE2\x82", "\"\uFFFD\uFFFD\""},
        {"\xC0\xAF", "\"\uFFFD\uFFFD\""},
        {"\xED\xA0\x80/", "\"\uFFFD\uFFFD\uFFFD\\/\""},
        // Long runs are scanned eight bytes at a time; what needs care may sit anywhere.
        {"abcdefgh/ijklmnop\"qrstuvwx\\yz\x1f" "0123456é漢字abcdefgh\x80", "\"abcdefgh\\/ijklmnop\\\"qrstuvwx\\\\yz\\u001f0123456é漢字abcdefgh\uFFFD\""},
        {"0123456\n", "\"0123456\\n\""},
        // Past the first non-ASCII character of a long text the rest is checked once and
        // copied in long runs; escapes must still be found there, and a broken byte still
        // repaired when the check fails.
        {"é" + std::string(20, 'a') + "/" + std::string(20, 'b') + "\n日本" + std::string(20, 'c') + "\x01\"",
         "\"é" + std::string(20, 'a') + "\\/" + std::string(20, 'b') + "\\n日本" + std::string(20, 'c') +
             "\\u0001\\\"\""},
        {"é" + std::string(70, 'a') + "/\xFF" + "ü", "\"é" + std::string(70, 'a') + "\\/\uFFFDü\""},
    };
    for (const auto& c : cases) {
        JsonWriter writer(false);
        writer.string(c.input);
        const std::string written = writer.take();
        EXPECT_EQ(written, c.written);
        EXPECT_NO_THROW(JsonDocument::parse(written)) << written;
    }
}

// What needs care is found wherever it sits: at every offset from the start, so at
// every place in a block of sixteen or eight bytes and in the last few, and after a long
// well-formed non-ASCII start, which lets the rest be copied in long runs once checked.
TEST(JsonWriter, EscapesTheSameAtEveryPlaceInAText) {
    const struct {
        std::string input;
        std::string written;
    } pieces[] = {
        {"\"", "\\\""},
        {"\\", "\\\\"},
        {"/", "\\/"},
        {"\n\t", "\\n\\t"},
        {std::string(1, '\0'), "\\u0000"},
        {"\x1f\x7f", "\\u001f\x7f"},
        {"é", "é"},
        {"\u2028\u2029", "\u2028\u2029"},
        {"\U0010FFFF🔑", "\U0010FFFF🔑"},
        {"\xFF", "\uFFFD"},
        {"\xE2\x82", "\uFFFD\uFFFD"},              // cut short
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},    // a surrogate
        {"\xF0\x80\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // overlong
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
    };
    const std::string starts[] = {"", "ü" + std::string(70, 'u')};
    for (const auto& start : starts)
        for (const auto& piece : pieces)
            for (std::size_t before = 0; before <= 40; ++before) {
                const std::string plain(before, 'a'), after = "z/" + std::string(before % 19, 'b');
                JsonWriter writer(false);
                writer.string(start + plain + piece.input + after);
                EXPECT_EQ(writer.take(), "\"" + start + plain + piece.written + "z\\/" + std::string(before % 19, 'b') + "\"")
                    << before << " " << piece.written;
            }
}

// Texts that grow a lot when written, in a document that is already large: the room
// the writer makes ahead of itself must never cut or shift anything.
TEST(JsonWriter, TextsThatGrowManyTimesOverAreWrittenWhole) {
    const auto repeated = [](std::string_view piece, std::size_t times) {
        std::string text;
        for (std::size_t i = 0; i < times; ++i) text += piece;
        return text;
    };
    JsonWriter writer(false);
    writer.beginArray();
    writer.string(repeated("abc", 30000));
    writer.string(repeated("\x01", 100000));
    writer.string(repeated("\xFF", 50000));
    writer.string("é" + repeated("/\x02", 40000));
    writer.endArray();
    EXPECT_EQ(writer.take(), "[\"" + repeated("abc", 30000) + "\",\"" + repeated("\\u0001", 100000) + "\",\"" +
                                 repeated("\uFFFD", 50000) + "\",\"é" + repeated("\\/\\u0002", 40000) + "\"]");
}

TEST(JsonWriter, NumbersDatesAndIdentifiers) {
    using namespace std::chrono;
    const struct {
        Date date;
        const char* written;
    } dates[] = {
        {Date{}, "1970-01-01T00:00:00.000Z"},
        {Date{nanoseconds{-1}}, "1969-12-31T23:59:59.999Z"},  // earlier, never rounded up
        {Date{sys_days{2024y / 2 / 29}} + hours{23} + minutes{59} + seconds{59} + microseconds{999'999},
         "2024-02-29T23:59:59.999Z"},
        {Date{sys_days{2000y / 1 / 1}} + hours{9} + minutes{5} + seconds{7} + milliseconds{40}, "2000-01-01T09:05:07.040Z"},
        {Date{sys_days{1900y / 12 / 31}} + milliseconds{1}, "1900-12-31T00:00:00.001Z"},
        {Date::min(), "1677-09-21T00:12:43.145Z"},
        {Date::max(), "2262-04-11T23:47:16.854Z"},
    };
    JsonWriter writer(false);
    writer.beginArray();
    std::string expected = "[";
    for (const auto& c : dates) {
        EXPECT_EQ(iso8601String(c.date), c.written);
        writer.date(c.date);
        expected += std::string("\"") + c.written + "\",";
    }
    for (std::int64_t number : {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1'000'000}, INT64_MIN, INT64_MAX}) {
        writer.number(number);
        expected += std::to_string(number) + ",";
    }
    UUID ones, mixed = *UUID::parse("00ff10ab-0000-4000-8000-0123456789ab");
    ones.bytes.fill(0xFF);
    writer.uuid(ones);
    writer.uuid(mixed);
    expected += "\"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF\",\"00FF10AB-0000-4000-8000-0123456789AB\",";
    writer.boolean(true);
    writer.boolean(false);
    writer.null();
    writer.endArray();
    EXPECT_EQ(writer.take(), expected + "true,false,null]");
}

TEST(JsonWriter, PrettyAndCompactLayouts) {
    for (bool pretty : {false, true}) {
        JsonWriter writer(pretty);
        writer.beginObject();
        writer.key("a");
        writer.beginArray();
        writer.number(-1);
        writer.beginObject();
        writer.endObject();
        writer.endArray();
        writer.key("b");
        writer.beginArray();
        writer.endArray();
        writer.key("c");
        writer.null();
        writer.endObject();
        EXPECT_EQ(writer.take(), pretty ? "{\n  \"a\" : [\n    -1,\n    {}\n  ],\n  \"b\" : [],\n  \"c\" : null\n}"
                                        : R"({"a":[-1,{}],"b":[],"c":null})");
    }
}

TEST(JsonWriter, RefusesMembersOutOfOrder) {
    JsonWriter writer(false);
    writer.beginObject();
    writer.key("id");
    writer.number(1);
    EXPECT_THROW(writer.key("copiedAt"), std::logic_error);
    EXPECT_THROW(writer.key("id"), std::logic_error);
}

TEST(JsonWriter, OrdersMemberNamesByTheirBytes) {
    const struct {
        JsonKey earlier;
        JsonKey later;
        bool allowed;
    } cases[] = {
        {"sourceAppName", "sourceBundleID", true},  {"sourceBundleID", "sourceAppName", false},
        {"abcdefgh", "abcdefghi", true},            {"abcdefghi", "abcdefgh", false},
        {"abcdefghij", "abcdefghik", true},         {"abcdefghik", "abcdefghij", false},
        {"abc", "abcd", true},                      {"abcd", "abc", false},
        {"same", "same", false},                    {"longer name", "longer name", false},
        {"Z", "a", true},                           {"~", "a", false},
        {"", "a", true},
    };
    for (const auto& c : cases) {
        JsonWriter writer(false);
        writer.beginObject();
        writer.key(c.earlier);
        writer.null();
        if (c.allowed)
            EXPECT_NO_THROW(writer.key(c.later)) << c.earlier.name() << " then " << c.later.name();
        else
            EXPECT_THROW(writer.key(c.later), std::logic_error) << c.earlier.name() << " then " << c.later.name();
    }
}

TEST(JsonDocument, RejectsWhatIsNotOneReadableDocument) {
    const std::string deep = std::string(JsonDocument::maxDepth + 1, '[') + std::string(JsonDocument::maxDepth + 1, ']');
    const std::string cases[] = {
        "", "   ", "{", R"({"a":1,})", "[1] [2]", "{\"a\":\"\xFF\"}", "\xEF\xBB\xBF{}", "{'a':1}", deep, "nul",
        std::string("{\"a\":1}\0", 8),
    };
    // Read in place from a string with spare room the same way.
    const auto padded = [](const std::string& json) {
        std::string bytes;
        bytes.reserve(json.size() + JsonDocument::padding);
        bytes = json;
        return bytes;
    };
    for (const auto& json : cases) {
        EXPECT_THROW(JsonDocument::parse(json), DecodingError) << json;
        EXPECT_THROW(JsonDocument::parsePadded(padded(json)), DecodingError) << json;
    }
    EXPECT_EQ(JsonDecoder().decodeInPlace<ExcludedApp>(padded(R"({"bundleID":"a.b","name":"AB"})")),
              (ExcludedApp{"a.b", "AB"}));

    const std::string shallow = std::string(JsonDocument::maxDepth, '[') + std::string(JsonDocument::maxDepth, ']');
    EXPECT_NO_THROW(JsonDocument::parse(shallow));
    EXPECT_THROW(JsonDocument::parse("[1,2,3]", 6), DecodingError);
    EXPECT_NO_THROW(JsonDocument::parse("[1,2,3]", 7));
}

TEST(JsonDocument, DocumentsAliveTogetherKeepTheirOwnValues) {
    // A parser is handed on from one document to the next; one still alive must not
    // see the values of a later one, nor of one that failed.
    const JsonDocument first = JsonDocument::parse(R"({"name":"first","list":[1,2,3]})");
    std::optional<JsonDocument> second = JsonDocument::parse(R"({"name":"second"})");
    EXPECT_THROW(JsonDocument::parse("[1,"), DecodingError);
    second.reset();
    const JsonDocument third = JsonDocument::parse(R"({"name":"third and a longer text than before"})");
    EXPECT_EQ(first.root().member("name")->asString(), "first");
    EXPECT_EQ(first.root().member("list")->elementCountHint(), 3u);
    EXPECT_EQ(third.root().member("name")->asString(), "third and a longer text than before");
}

TEST(JsonObjectReader, MembersFoundInOnePassMatchOneSearchEach) {
    // Order, repeats (the first counts, even a null), nulls and unknown names.
    const std::string objects[] = {
        R"({"a":1,"b":"x","c":true})", R"({"c":true,"b":"x","a":1})", R"({"a":null,"a":2,"b":3,"b":null})",
        R"({"z":0,"b":1,"y":{},"a":[]})", R"({})",
    };
    static constexpr std::array<std::string_view, 3> names{"a", "b", "c"};
    for (const auto& json : objects) {
        const JsonDocument document = JsonDocument::parse(json);
        const JsonObjectReader reader(document.root());
        const auto found = reader.presentMembers(names);
        for (std::size_t i = 0; i < names.size(); ++i) {
            const auto expected = reader.present(names[i]);
            ASSERT_EQ(found[i].has_value(), expected.has_value()) << json << " " << names[i];
            if (expected) {
                EXPECT_EQ(found[i]->type(), expected->type()) << json << " " << names[i];
            }
        }
    }
    const JsonDocument document = JsonDocument::parse(R"({"b":7})");
    const auto found = JsonObjectReader(document.root()).presentMembers(names);
    EXPECT_EQ(found[1]->asInt64(), 7);
    EXPECT_THROW(JsonObjectReader::required(found[0], "a"), DecodingError);
}
