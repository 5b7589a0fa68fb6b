/*
 * Checks the texts shown to the user: one-line previews, text statistics, ages, full dates and
 * byte sizes. Tables give the input with its exact output, often in English and Dutch side by
 * side. Time zone and current time are passed in, so the results do not depend on the machine's
 * clock or zone. The last test is the exception, as it changes the process environment to choose
 * the locale, and puts it back through a scoped helper.
 */
#include "core/Formatting.h"

#include "core/Text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

using namespace vellumor;
using namespace std::chrono;

namespace {

// A UTC instant from its calendar fields.
Date utc(int y, unsigned m, unsigned d, int hour, int minute, double second = 0) {
    // Whole fields and the fraction of a second are added first and cast once, so a part finer
    // than the clock's tick is cut off rather than rounded.
    return Date(duration_cast<Date::duration>(sys_days(year(y) / month(m) / day(d)).time_since_epoch() + hours(hour) +
                                              minutes(minute) + duration<double>(second)));
}

// In December, when most of the dates below fall, this zone is one hour ahead of UTC.
const Calendar amsterdam{"Europe/Amsterdam"};

// Sets an environment variable for the life of the value.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            // Copied because the buffer that getenv returns may change or vanish with the setenv
            // that follows.
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnvironment() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            // A variable that was not set is removed again; setting it to empty text would be
            // another state.
            unsetenv(name_);
        }
    }

private:
    // Just the pointer is kept, so the name must outlive this object; the tests pass literals.
    const char* name_;
    std::optional<std::string> old_;
};

}  // namespace

TEST(TextPreview, SingleLineCollapsesWhiteSpaceAndCutsWithAnEllipsis) {
    struct Case {
        std::string text;
        // Counts characters of the text itself; the ellipsis comes on top, so a cut at 5 can give
        // six characters.
        std::int64_t maxLength;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"  hello \n\n world\t", 120, "hello world"},
        {"abcd efg", 5, "abcd\u2026"},  // the space that would be fifth causes the cut
        {"abc efg", 5, "abc e\u2026"},
        {"abcde", 5, "abcde"},
        {"abcde   ", 5, "abcde"},
        {"abcdef", 5, "abcde\u2026"},
        {"", 5, ""},
        {" \t\r\n\u2028 ", 5, ""},
        {"a\r\nb\u0085c\u00A0\u00A0d\u3000e", 120, "a b c d e"},
        // Characters, not bytes or scalars: accented letters written with combining marks.
        {"e\u0301e\u0301e\u0301e\u0301e\u0301", 5, "e\u0301e\u0301e\u0301e\u0301e\u0301"},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467 family", 3, "\U0001F468\u200D\U0001F469\u200D\U0001F467 f\u2026"},
    };
    for (const Case& c : cases) {
        // White space is collapsed and trimmed before the cut is decided. "abcde" with trailing
        // spaces thus fits in 5 and gets no ellipsis, and a space that would end the cut text is
        // dropped before the ellipsis.
        EXPECT_EQ(TextPreview::singleLine(c.text, c.maxLength), c.expected) << c.text;
    }
}

TEST(TextPreview, StatsCountCharactersWordsAndLines) {
    struct Case {
        std::string text;
        // In the order characters, words, lines.
        TextPreview::Stats expected;
    };
    const std::vector<Case> cases{
        {"", {0, 0, 0}},
        {"one two\nthree", {13, 3, 2}},
        {"a\r\nb", {3, 2, 2}},  // CR LF is one character and one newline
        {"a\n", {2, 1, 2}},
        {"\n\n", {2, 0, 3}},
        {"a\vb\fc\rd", {7, 4, 4}},
        {"x\u0085y\u2028z\u2029", {6, 3, 4}},
        {"caf\u00E9\u00A0au\u3000lait", {12, 3, 1}},  // no-break and ideographic spaces split words
        {"e\u0301 \U0001F44D\U0001F3FD", {3, 2, 1}},
        // Flags pair their regional indicators; conjoining jamo make one syllable.
        {"a\U0001F1F3\U0001F1F1\U0001F1E7\U0001F1EA b\u1100\u1161\u11A8c\r\n", {8, 2, 2}},
        {"   ", {3, 0, 1}},
    };
    for (const Case& c : cases) {
        const TextPreview::Stats stats = TextPreview::stats(c.text);
        // Lines are the newlines plus one, so "a\n" has two, but empty text has none.
        EXPECT_EQ(stats, c.expected) << c.text << ": " << stats.characters << " " << stats.words << " " << stats.lines;
    }
}

TEST(TextPreview, StatsCountTheSameCharactersAsTheTextRules) {
    // Joining sequences of many kinds, alone and between plain letters.
    const std::vector<std::string> pieces{
        "e\u0301",  "\u0915\u094D\u0937", "\U0001F468\u200D\U0001F469\u200D\U0001F467", "\U0001F44D\U0001F3FD",
        "\U0001F1F3\U0001F1F1\U0001F1E7", "\u1100\u1161\u11A8", "\uAC00\u11A8", "1\uFE0F\u20E3",
        "\u0600\u0661",  "\r\n\u0301", "\xFF\x80", "\u0E01\u0E33",
    };
    for (const std::string& piece : pieces) {
        // Doubling a piece makes it meet itself: three regional indicators are one flag and a
        // single, but six of them are three flags, not two of each.
        for (const std::string& text : {piece, "ab" + piece + "cd", piece + piece + " x"}) {
            // There is no fixed number here: two ways of counting must agree, also on bytes that
            // are not valid UTF-8.
            EXPECT_EQ(TextPreview::stats(text).characters, static_cast<std::int64_t>(Text::characterCount(text)))
                << text;
        }
    }
}

TEST(RelativeTime, ShortAgeByThreshold) {
    const Date now = utc(2026, 12, 16, 13, 0);  // 14:00 in Amsterdam
    struct Case {
        Date date;
        Date now;
        std::string english;
        std::string dutch;
    };
    // Ages are rounded down, so 119 seconds is 1 min, and a date in the future counts as just now.
    // Under an hour the minutes win even across midnight: 23:50 to 00:20 local time is 30 min.
    // After that the local day decides between hours, yesterday and a date, which shows its year
    // only if that differs from the current local year.
    const std::vector<Case> cases{
        {now - milliseconds(59900), now, "Just now", "Zojuist"},
        {now + hours(5), now, "Just now", "Zojuist"},
        {now - seconds(60), now, "1 min", "1 min"},
        {now - seconds(119), now, "1 min", "1 min"},
        {now - seconds(3599), now, "59 min", "59 min"},
        {now - seconds(3600), now, "1 h", "1 u"},
        {utc(2026, 12, 15, 23, 1), now, "13 h", "13 u"},  // 00:01 local, the same day
        {utc(2026, 12, 15, 22, 50), utc(2026, 12, 15, 23, 20), "30 min", "30 min"},
        {utc(2026, 12, 15, 22, 50), utc(2026, 12, 16, 0, 30), "Yesterday", "Gisteren"},
        {utc(2026, 12, 14, 9, 0), now, "14 Dec", "14 dec"},
        {utc(2025, 12, 31, 23, 30), now, "1 Jan", "1 jan"},  // 2026 in Amsterdam
        {utc(2025, 12, 3, 9, 0), now, "3 Dec 2025", "3 dec 2025"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RelativeTime::short_(c.date, c.now, AppLanguage::en, amsterdam), c.english);
        EXPECT_EQ(RelativeTime::short_(c.date, c.now, AppLanguage::nl, amsterdam), c.dutch);
    }
}

TEST(RelativeTime, TheCalendarDecidesTheDay) {
    // 22:00 and 00:30 in Amsterdam are two days; in UTC (21:00 and 23:30) one.
    const Date date = utc(2026, 12, 15, 21, 0);
    // Two and a half hours after the date: too long for minutes, so the day decides, and on the
    // same day it is rounded down to 2 h.
    const Date now = utc(2026, 12, 15, 23, 30);
    EXPECT_EQ(RelativeTime::short_(date, now, AppLanguage::en, amsterdam), "Yesterday");
    EXPECT_EQ(RelativeTime::short_(date, now, AppLanguage::en, Calendar{"UTC"}), "2 h");
    // 23:30 two days before in Amsterdam, but only the day before in UTC.
    EXPECT_EQ(RelativeTime::short_(utc(2026, 12, 14, 22, 30), now, AppLanguage::en, amsterdam), "14 Dec");
    EXPECT_EQ(RelativeTime::short_(utc(2026, 12, 14, 22, 30), now, AppLanguage::en, Calendar{"UTC"}), "Yesterday");
}

TEST(RelativeTime, FullDateWithTime) {
    const Date date = utc(2026, 12, 3, 13, 47, 30);
    // The 30 seconds are dropped, not rounded up to 14:48.
    EXPECT_EQ(RelativeTime::full(date, AppLanguage::en, amsterdam), "3 December 2026 at 14:47");
    EXPECT_EQ(RelativeTime::full(date, AppLanguage::nl, amsterdam), "3 december 2026 om 14:47");
    EXPECT_EQ(RelativeTime::full(date, AppLanguage::en, Calendar{"Asia/Tokyo"}), "3 December 2026 at 22:47");
}

TEST(ByteFormat, DecimalUnitsChosenAfterRounding) {
    struct Case {
        std::int64_t count;
        std::string british;
        std::string dutch;
    };
    // KB has no decimals, MB at most one and GB at most two, and closing zeros are left out. The
    // unit is chosen after rounding: 999,499 is 999 KB, but 999,500 would round to 1,000 KB and so
    // becomes 1 MB. There is no unit above GB, so large values get grouped digits. Negative halves
    // go away from zero, as -1500 shows.
    const std::vector<Case> cases{
        {0, "0 KB", "0 KB"},
        {499, "0 KB", "0 KB"},
        {500, "1 KB", "1 KB"},
        {1000, "1 KB", "1 KB"},
        {1500, "2 KB", "2 KB"},
        {999499, "999 KB", "999 KB"},
        {999500, "1 MB", "1 MB"},
        {999999, "1 MB", "1 MB"},
        {1250000, "1.3 MB", "1,3 MB"},
        {20000000, "20 MB", "20 MB"},
        {999949999, "999.9 MB", "999,9 MB"},
        {999950000, "1 GB", "1 GB"},
        {1234567890, "1.23 GB", "1,23 GB"},
        {2500000000000, "2,500 GB", "2.500 GB"},
        // Exact halves of the last digit shown go up in every unit, whatever a binary
        // fraction of them would be.
        {1050000, "1.1 MB", "1,1 MB"},
        {1005000000, "1.01 GB", "1,01 GB"},
        {1004999999, "1 GB", "1 GB"},
        {1015000000, "1.02 GB", "1,02 GB"},
        {2675000000, "2.68 GB", "2,68 GB"},
        {1150000, "1.2 MB", "1,2 MB"},
        {1149999, "1.1 MB", "1,1 MB"},
        {-1500, "-2 KB", "-2 KB"},
        {-1050000, "-1.1 MB", "-1,1 MB"},
        {INT64_MAX, "9,223,372,036.85 GB", "9.223.372.036,85 GB"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ByteFormat::string(c.count, "en_GB"), c.british) << c.count;
        EXPECT_EQ(ByteFormat::string(c.count, "nl_NL"), c.dutch) << c.count;
    }
}

TEST(ByteFormat, NumberFollowsTheUserLocaleNotTheLanguage) {
    {
        // LC_ALL overrides the other locale variables, so the result does not depend on how the
        // machine is set up. The block puts the old value back before the next locale is set.
        const ScopedEnvironment numbers("LC_ALL", "nl_NL.UTF-8");
        EXPECT_EQ(ByteFormat::string(1250000, AppLanguage::en), "1,3 MB");
        EXPECT_EQ(ByteFormat::string(1250000, AppLanguage::nl), "1,3 MB");
    }
    const ScopedEnvironment numbers("LC_ALL", "en_GB.UTF-8");
    EXPECT_EQ(ByteFormat::string(1250000, AppLanguage::nl), "1.3 MB");
}
