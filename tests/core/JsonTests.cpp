#include "core/Json.h"

#include <gtest/gtest.h>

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
