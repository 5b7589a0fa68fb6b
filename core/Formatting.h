// The short strings the panel shows for stored values: a one-line title and counts for a
// text, the age and date of an entry, and the size of a picture.
#pragma once

#include "core/Models.h"
#include "core/Strings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vellumor {

namespace TextPreview {

struct Stats {
    std::int64_t characters = 0;
    std::int64_t words = 0;
    std::int64_t lines = 0;

    friend bool operator==(const Stats&, const Stats&) = default;
};

// The text on one line: runs of white space and line breaks become one space, none at
// either end, cut after `maxLength` characters with "…" when visible content was left out.
std::string singleLine(std::string_view text, std::int64_t maxLength);

Stats stats(std::string_view text);

}  // namespace TextPreview

namespace RelativeTime {

// The age shown in a panel row: "Just now", minutes, hours on the same day, "Yesterday",
// else the day and month (and the year when it is not the current one). Days are those
// of `calendar`. (`short` is a keyword, hence the underscore.)
std::string short_(Date date, Date now, AppLanguage language, const Calendar& calendar);

// The long date with the short time, in the user's current time zone.
std::string full(Date date, AppLanguage language);
// The same in the time zone of `calendar`.
std::string full(Date date, AppLanguage language, const Calendar& calendar);

}  // namespace RelativeTime

namespace ByteFormat {

// A byte count in decimal KB, MB or GB, the number written the user's way (the language
// does not change it).
std::string string(std::int64_t count, AppLanguage language);
// The same with the number written for the given ICU locale id (e.g. "nl_NL").
std::string string(std::int64_t count, std::string_view numberLocale);

}  // namespace ByteFormat

}  // namespace vellumor
