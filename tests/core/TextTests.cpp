#include "core/Text.h"

#include <gtest/gtest.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace vellumor;

TEST(Text, TrimmedRemovesOnlyOuterWhiteSpaceAndNewlines) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {" \t\r\n", ""},
        {"  a b  ", "a b"},
        {"\v\fa\n\n", "a"},
        {"\u0085x\u2028", "x"},          // next line, line separator
        {"\u3000\u00A0y\u2029", "y"},    // ideographic space, no-break space (Zs), paragraph separator
        {"\u200Bz\u200B", "\u200Bz\u200B"},  // zero-width space is a format character, kept
        {"a\u00A0\nb", "a\u00A0\nb"},    // interior untouched
        {" \u00E9 ", "\u00E9"},
        {std::string(" \xFF "), "\xFF"},  // a stray byte is kept, not trimmed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::trimmed(c.input), c.expected) << "input: " << c.input;
    }
}

TEST(Text, WhiteSpaceFollowsTheUnicodeProperty) {
    for (const char32_t scalar : {U' ', U'\t', U'\n', U'\u00A0', U'\u2028', U'\u2029', U'\u3000', U'\u0085'}) {
        EXPECT_TRUE(Text::isWhiteSpace(scalar)) << static_cast<unsigned>(scalar);
    }
    for (const char32_t scalar : {U'a', U'\u200B', U'\u180E', U'\u2060', U'\uFEFF'}) {
        EXPECT_FALSE(Text::isWhiteSpace(scalar)) << static_cast<unsigned>(scalar);
    }
    // A character is white space by its first scalar, even with a mark attached.
    EXPECT_TRUE(Text::isWhiteSpace(std::string_view(" \u0301")));
    EXPECT_FALSE(Text::isWhiteSpace(std::string_view("e\u0301")));
    EXPECT_FALSE(Text::isWhiteSpace(std::string_view("")));
    EXPECT_FALSE(Text::isWhiteSpace(std::string_view("\xFF")));
}

TEST(Text, CharactersAreExtendedGraphemeClusters) {
    const struct {
        std::string input;
        std::vector<std::string> expected;
    } cases[] = {
        {"", {}},
        {"ab", {"a", "b"}},
        {"e\u0301x", {"e\u0301", "x"}},                                     // combining accent
        {"\r\n\n", {"\r\n", "\n"}},                                         // CR LF is one character
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467!", {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "!"}},
        {"\U0001F1F3\U0001F1F1\U0001F1EC\U0001F1E7", {"\U0001F1F3\U0001F1F1", "\U0001F1EC\U0001F1E7"}},  // flags
        {"\u1100\u1161\u11A8", {"\u1100\u1161\u11A8"}},                     // Hangul syllable from jamo
        {"\u0600 ", {"\u0600 "}},                                           // a prepended mark joins the space
    };
    for (const auto& c : cases) {
        const auto parts = Text::characters(c.input);
        EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.end()), c.expected) << "input: " << c.input;
        EXPECT_EQ(Text::characterCount(c.input), c.expected.size()) << "input: " << c.input;
    }
}

namespace {

// The character boundaries ICU's break iterator finds over the whole text.
std::vector<std::size_t> referenceBoundaries(const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText utext = UTEXT_INITIALIZER;
    utext_openUTF8(&utext, text.data(), static_cast<std::int64_t>(text.size()), &status);
    breaks->setText(&utext, status);
    EXPECT_TRUE(U_SUCCESS(status));
    std::vector<std::size_t> result;
    for (std::int32_t end = breaks->next(); end != icu::BreakIterator::DONE; end = breaks->next()) {
        result.push_back(static_cast<std::size_t>(end));
    }
    breaks.reset();
    utext_close(&utext);
    return result;
}

std::vector<std::size_t> boundaries(const std::string& text) {
    std::vector<std::size_t> result;
    Text::forEachCharacter(text, [&](std::string_view character) {
        result.push_back(static_cast<std::size_t>(character.data() + character.size() - text.data()));
        return true;
    });
    return result;
}

}  // namespace

TEST(Text, CharactersAgreeWithTheBreakIteratorAroundJoiningSequences) {
    // Plain text is split without the break iterator; these pieces need it, or sit right
    // where plain text and joining sequences meet.
    const std::vector<std::string> pieces{
        "e\u0301\u0308",                                             // two combining marks
        "\u0915\u094D\u0937\u093F",                                  // Devanagari conjunct with a vowel sign
        "\u0E01\u0E33",                                              // Thai spacing mark
        "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",  // family, joined by ZWJ
        "\U0001F44D\U0001F3FD",                                      // skin tone
        "\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",  // tag sequence
        "1\uFE0F\u20E3",                                             // keycap
        "\u2764\uFE0F",                                              // variation selector
        "\U0001F1F3\U0001F1F1\U0001F1E7",                            // two flags' worth of indicators, odd
        "\u1100\u1161\u11A8\u1100",                                  // Hangul jamo: L V T, then L
        "\uAC00\u11A8\uAC01\u1161",                                  // LV + T, LVT + V
        "\u0600\u0661",                                              // prepended mark
        "\u0600\r\n",                                                // prepend before a control
        "\r\n\u0301",                                                // CR LF, then a stray mark
        "\r\r\n\n\r",                                                // CR and LF in every order
        "\u200D\U0001F469",                                          // a joiner with nothing before it
        "\U0001F469\u200D",                                          // a joiner at the end
        "\u00E9\u4E2D\u0416",                                        // letters from several scripts
        "\t\x7F\u0085",                                              // controls
        "\xFF\x80",                                                  // stray bytes
        "\xC3",                                                      // a cut sequence
        "\xE2\x82\u0301",                                            // a cut sequence before a mark
        "\xF0\x9F\x91\u200D\U0001F469",                              // a cut emoji before a joiner
        std::string("a\0b", 3),                                      // a NUL byte
    };
    std::vector<std::string> texts;
    std::string everything;
    for (const std::string& piece : pieces) {
        for (const std::string& text : {piece, "ab" + piece + "cd", "\u00FC" + piece + piece + "\u00DF", piece + "\r"}) {
            texts.push_back(text);
        }
        everything += piece;
    }
    texts.push_back(everything);
    for (const std::string& text : texts) {
        const std::vector<std::size_t> expected = referenceBoundaries(text);
        EXPECT_EQ(boundaries(text), expected) << "input: " << text;
        EXPECT_EQ(Text::characterCount(text), expected.size()) << "input: " << text;
        for (std::size_t count = 1; count <= expected.size(); ++count) {
            EXPECT_EQ(Text::prefix(text, count).size(), expected[count - 1]) << "input: " << text << ", count " << count;
        }
    }
}

TEST(Text, LimitedCountAndPrefixStopAtTheLimit) {
    const std::string text = "e\u0301\U0001F1F3\U0001F1F1xyz";  // 5 characters
    EXPECT_EQ(Text::characterCount(text, 0), 0u);
    EXPECT_EQ(Text::characterCount(text, 3), 3u);
    EXPECT_EQ(Text::characterCount(text, 5), 5u);
    EXPECT_EQ(Text::characterCount(text, 100), 5u);

    EXPECT_EQ(Text::prefix(text, 0), "");
    EXPECT_EQ(Text::prefix(text, 1), "e\u0301");
    EXPECT_EQ(Text::prefix(text, 2), "e\u0301\U0001F1F3\U0001F1F1");
    EXPECT_EQ(Text::prefix(text, 5), text);
    EXPECT_EQ(Text::prefix(text, 9), text);
}

TEST(Text, NestedCharacterWalksDoNotDisturbEachOther) {
    std::vector<std::size_t> innerCounts;
    const bool finished = Text::forEachCharacter("ab", [&](std::string_view) {
        innerCounts.push_back(Text::characterCount("e\u0301e\u0301e\u0301"));
        return true;
    });
    EXPECT_TRUE(finished);
    EXPECT_EQ(innerCounts, (std::vector<std::size_t>{3, 3}));

    std::size_t visited = 0;
    EXPECT_FALSE(Text::forEachCharacter("abc", [&](std::string_view) { return ++visited < 2; }));
    EXPECT_EQ(visited, 2u);
}

TEST(Text, IllFormedBytesAreCharactersToo) {
    const std::string text = "a\xC3(\xFF";
    EXPECT_EQ(Text::characterCount(text), 4u);
    const auto parts = Text::characters(text);
    std::string joined;
    for (const auto part : parts) {
        joined += part;
    }
    EXPECT_EQ(joined, text);
}

TEST(Text, OnlyWellFormedUtf8IsWellFormed) {
    for (const std::string text : {"", "Invoice 4711", "coördinatie één", "日本語", "\xF0\x9F\x93\x8B"})
        EXPECT_TRUE(Text::isWellFormedUTF8(text)) << text;
    for (const std::string text : {"\xFF", "abc\xC3", "\xC0\xAF", "\xED\xA0\x80", "a\x80"})
        EXPECT_FALSE(Text::isWellFormedUTF8(text)) << text;
}

TEST(Text, SequenceLengthIsThatOfTheLeadingWellFormedSequence) {
    struct Case {
        std::string text;
        std::size_t length;
    };
    const Case cases[] = {
        {"", 0},           {"a", 1},           {std::string(1, '\0'), 1}, {"\x1b[", 1},
        {"ë!", 2},         {"日本", 3},         {"\xF0\x9F\x93\x8B", 4},   {"\xC0\xAF", 0},  // overlong
        {"\xE0\x80\xAF", 0}, {"\xED\xA0\x80", 0}, {"\xF4\x90\x80\x80", 0},           // surrogate, past U+10FFFF
        {"\xC3", 0},       {"\xE6\x97", 0},   {"\x80", 0},               {"\xFF", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Text::sequenceLength(c.text), c.length) << c.text;
}

TEST(Text, LowercasedUsesTheFullLocaleIndependentMapping) {
    const struct {
        std::string input;
        std::string expected;
    } cases[] = {
        {"", ""},
        {"Com.Apple.PASSWORDS", "com.apple.passwords"},
        {"\u0130stanbul", "i\u0307stanbul"},  // dotted capital I becomes two scalars
        {"I", "i"},                            // no Turkish dotless i
        {"\u1E9E", "\u00DF"},                  // capital sharp s
        {"\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},  // final sigma
        {"\u00C9COLE", "\u00E9cole"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::lowercased(c.input), c.expected) << "input: " << c.input;
    }
}
