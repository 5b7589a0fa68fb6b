/*
 * Makes one-line titles and counts by walking a text character by character, and ages, dates and
 * sizes with ICU. For an age, the two instants are compared first by elapsed seconds and then by
 * calendar day in the given zone; older dates go to a formatter cached per thread. Byte counts are
 * rounded as integers and reach ICU as decimal text. ICU reports most failures in a status code,
 * which check turns into an exception, so callers get a string or a throw.
 */
#include "core/Formatting.h"

#include "core/Text.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <stdexcept>
#include <tuple>

namespace vellumor {

namespace {

bool isNewline(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029;
}

// Needs a non-empty character, because U8_NEXT reads the first byte without looking at the length.
// Ill-formed UTF-8 gives a negative scalar, replaced here by U+FFFD.
char32_t firstScalar(std::string_view character) {
    std::size_t offset = 0;
    UChar32 scalar = 0;
    U8_NEXT(character.data(), offset, character.size(), scalar);
    return scalar < 0 ? 0xFFFD : static_cast<char32_t>(scalar);
}

icu::Locale formattingLocale(AppLanguage language) { return icu::Locale(std::string(locale(language)).c_str()); }

std::string utf8(const icu::UnicodeString& text) {
    std::string result;
    text.toUTF8String(result);
    return result;
}

// UDate is a double counting milliseconds since 1970, so the conversion goes through a double and
// keeps fractions.
UDate icuDate(Date date) {
    return std::chrono::duration<double, std::milli>(date.time_since_epoch()).count();
}

// The caller owns the zone returned; the callers here hand it straight to an ICU object that
// adopts it.
icu::TimeZone* makeZone(const Calendar& calendar) {
    // An unknown zone id acts as UTC (ICU's "Etc/Unknown").
    return icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(calendar.timeZoneID));
}

// Warnings, such as falling back to another locale's data, do not count as failures. ICU calls
// given a failed status do nothing, so one check after several calls still finds the first error.
void check(UErrorCode status) {
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("date formatting failed: ") + u_errorName(status));
    }
}

// Formatters are costly to make and are kept per thread, one per locale, form and zone.
icu::DateFormat& dateFormatter(AppLanguage language, std::string_view skeleton, const Calendar& calendar) {
    // Being per thread, the map needs no lock. Entries are never removed and map nodes do not
    // move, so a returned reference lasts as long as its thread; do not pass it to another one.
    thread_local std::map<std::tuple<AppLanguage, std::string, std::string>, std::unique_ptr<icu::DateFormat>> cache;
    auto key = std::make_tuple(language, std::string(skeleton), calendar.timeZoneID);
    auto found = cache.find(key);
    if (found != cache.end()) {
        return *found->second;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale locale = formattingLocale(language);
    std::unique_ptr<icu::DateFormat> formatter;
    if (skeleton.empty()) {
        formatter.reset(icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, locale));
    } else {
        std::unique_ptr<icu::DateTimePatternGenerator> generator(
            icu::DateTimePatternGenerator::createInstance(locale, status));
        check(status);
        // The skeleton names the fields wanted, and the generator picks their order and
        // punctuation: "dMMM" becomes "MMM d" for American English.
        const icu::UnicodeString pattern =
            generator->getBestPattern(icu::UnicodeString::fromUTF8(std::string(skeleton)), status);
        check(status);
        formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
        check(status);
        // A locale may default to another calendar, whose years would differ from the Gregorian
        // ones short_ compares. This must come before adoptTimeZone, which sets the zone on the
        // calendar held at that moment.
        formatter->adoptCalendar(new icu::GregorianCalendar(makeZone(calendar), locale, status));
        check(status);
    }
    // createDateTimeInstance takes no status and returns null on failure.
    if (!formatter) {
        throw std::runtime_error("date formatting failed");
    }
    formatter->adoptTimeZone(makeZone(calendar));
    return *cache.emplace(std::move(key), std::move(formatter)).first->second;
}

// The calendar day of a date in a zone, as (extended year, day of year).
struct Day {
    std::int32_t year = 0;
    std::int32_t dayOfYear = 0;
    friend bool operator==(const Day&, const Day&) = default;
};

// Leaves the calendar set to the date passed, so set it again before doing arithmetic on it.
Day dayOf(icu::Calendar& calendar, UDate date) {
    UErrorCode status = U_ZERO_ERROR;
    calendar.setTime(date, status);
    Day day{calendar.get(UCAL_EXTENDED_YEAR, status), calendar.get(UCAL_DAY_OF_YEAR, status)};
    check(status);
    return day;
}

// The user's locale for numbers: LC_ALL, else LC_NUMERIC, else LANG, without the
// encoding; the POSIX locale when none is set.
std::string userNumberLocale() {
    for (const char* name : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            continue;
        }
        std::string id(value);
        // "nl_NL.UTF-8" becomes "nl_NL". Cutting first also lets "C.UTF-8" match the POSIX test
        // below.
        id = id.substr(0, id.find_first_of(".@"));
        if (id == "C" || id == "POSIX") {
            return "en_US_POSIX";
        }
        return id;
    }
    return "en_US_POSIX";
}

}  // namespace

// ---- TextPreview

std::string TextPreview::singleLine(std::string_view text, std::int64_t maxLength) {
    std::string result;
    std::int64_t count = 0;
    bool inRun = false;
    bool cut = false;
    Text::forEachCharacter(text, [&](std::string_view character) {
        // Every newline scalar is also white space.
        if (Text::isWhiteSpace(character)) {
            // A run is just remembered here. Its space is written when a visible character
            // follows, so runs at either end leave nothing.
            inRun = true;
            return true;
        }
        if (inRun) {
            inRun = false;
            if (!result.empty()) {
                // The space needs room for itself and the character after it. With a limit of 3,
                // "ab cd" stops here at count 2 and gives "ab…", not "ab …".
                if (count + 1 >= maxLength) {
                    cut = true;
                    return false;
                }
                result.push_back(' ');
                ++count;
            }
        }
        if (count >= maxLength) {
            cut = true;
            return false;
        }
        result.append(character);
        ++count;
        return true;
    });
    if (cut) {
        while (!result.empty() && (result.back() == ' ' || result.back() == '\t')) {
            result.pop_back();
        }
        // The ellipsis is not counted, so a cut title can be one character longer than the limit.
        result += "\u2026";
    }
    return result;
}

TextPreview::Stats TextPreview::stats(std::string_view text) {
    Stats stats;
    // Without this return, an empty text would count as one line, because of the increment after
    // the walk.
    if (text.empty()) {
        return stats;
    }
    bool inWord = false;
    Text::forEachCharacter(text, [&](std::string_view character) {
        const char32_t scalar = firstScalar(character);
        ++stats.characters;
        if (isNewline(scalar)) {
            ++stats.lines;
        }
        const bool space = scalar < 0x80 ? (scalar == ' ' || (scalar >= '\t' && scalar <= '\r'))
                                         : Text::isWhiteSpace(scalar);
        // A word starts at each step from white space, or the start, to anything else; punctuation
        // alone counts as a word.
        if (!space && !inWord) {
            ++stats.words;
        }
        inWord = !space;
        return true;
    });
    // Line breaks separate lines, so there is one more line than breaks: "a\n" has two.
    ++stats.lines;
    return stats;
}

// ---- RelativeTime

std::string RelativeTime::short_(Date date, Date now, AppLanguage language, const Calendar& calendar) {
    const Strings strings{language};
    const double elapsed = std::chrono::duration<double>(now - date).count();
    // A date later than now gives a negative age and lands here too.
    if (elapsed < 60) {
        return std::string(strings[S::justNow]);
    }
    if (elapsed < 3600) {
        // Fractions are dropped: 119 seconds is 1 minute. This comes before the day test, so 23:50
        // seen at 00:10 is 20 minutes ago, not yesterday.
        return strings.format(S::minutesAgo, {static_cast<std::int64_t>(elapsed / 60)});
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::GregorianCalendar days(makeZone(calendar), status);
    check(status);
    const Day dateDay = dayOf(days, icuDate(date));
    const Day nowDay = dayOf(days, icuDate(now));
    if (dateDay == nowDay) {
        return strings.format(S::hoursAgo, {static_cast<std::int64_t>(elapsed / 3600)});
    }
    days.setTime(icuDate(now), status);
    // Steps back a calendar day, not 24 hours, so days made 23 or 25 hours long by a clock change
    // work. From 1 January it reaches 31 December of the year before.
    days.add(UCAL_DATE, -1, status);
    const UDate dayBefore = days.getTime(status);
    check(status);
    if (dateDay == dayOf(days, dayBefore)) {
        return std::string(strings[S::yesterday]);
    }
    const std::string_view skeleton = dateDay.year == nowDay.year ? "dMMM" : "dMMMyyyy";
    icu::UnicodeString formatted;
    dateFormatter(language, skeleton, calendar).format(icuDate(date), formatted);
    return utf8(formatted);
}

std::string RelativeTime::full(Date date, AppLanguage language) {
    return full(date, language, Calendar::current());
}

std::string RelativeTime::full(Date date, AppLanguage language, const Calendar& calendar) {
    icu::UnicodeString formatted;
    dateFormatter(language, "", calendar).format(icuDate(date), formatted);
    return utf8(formatted);
}

// ---- ByteFormat

std::string ByteFormat::string(std::int64_t count, AppLanguage) { return string(count, userNumberLocale()); }

std::string ByteFormat::string(std::int64_t count, std::string_view numberLocale) {
    struct Unit {
        const char* name;
        std::int64_t step;  // bytes per last shown digit
        int fractionDigits;
    };
    static constexpr std::array<Unit, 3> units{{{"KB", 1'000, 0}, {"MB", 100'000, 1}, {"GB", 10'000'000, 2}}};
    // Rounded on whole numbers, halves away from zero, so every exact half goes the same
    // way; and before the unit is chosen, so 999,999 bytes is 1 MB rather than 1,000 KB.
    std::int64_t steps = 0;
    // Stays on GB when no unit fits, so larger counts are still written in GB.
    const Unit* unit = nullptr;
    for (const Unit& candidate : units) {
        unit = &candidate;
        const std::int64_t rest = count % candidate.step;  // same sign as count
        steps = count / candidate.step;
        // Tests twice the rest against the step without doubling: 1,500 bytes has rest 500 and
        // becomes 2 KB. The next line mirrors it, taking -1,500 to -2.
        if (rest >= candidate.step - rest) ++steps;
        if (-rest >= candidate.step + rest) --steps;
        // The limit is 1000 units counted in steps: 1,000 for KB, 10,000 for MB. So 999,950,000
        // bytes rounds to 10,000 steps of MB, goes on to GB and comes out as 100 steps, or 1 GB.
        std::int64_t limit = 1000;
        for (int digit = 0; digit < candidate.fractionDigits; ++digit) limit *= 10;
        if (steps < limit && steps > -limit) break;
    }
    // The decimal text of steps with the point put back, read by the formatter as it is.
    std::int64_t scale = 1;
    for (int digit = 0; digit < unit->fractionDigits; ++digit) scale *= 10;
    const std::int64_t magnitude = steps < 0 ? -steps : steps;  // |steps| is far from the limits
    std::string digits;
    if (steps < 0) digits.push_back('-');
    digits += std::to_string(magnitude / scale);
    if (unit->fractionDigits > 0) {
        digits.push_back('.');
        // Keeps zeros inside the fraction: 1205 steps of GB have whole part 12, then digits 0 and
        // 5, giving "12.05".
        for (std::int64_t place = scale / 10; place > 0; place /= 10)
            digits.push_back(static_cast<char>('0' + magnitude / place % 10));
    }
    UErrorCode status = U_ZERO_ERROR;
    // The text is already rounded, so the precision merely drops zeros at the end: "12.50" is
    // shown as 12.5. Passing text also avoids a binary fraction.
    const icu::UnicodeString number =
        icu::number::NumberFormatter::withLocale(icu::Locale(std::string(numberLocale).c_str()))
            .precision(icu::number::Precision::maxFraction(unit->fractionDigits))
            .formatDecimal(digits, status)
            .toString(status);
    check(status);
    return utf8(number) + " " + unit->name;
}

}  // namespace vellumor
