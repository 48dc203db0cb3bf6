/*
 * Converts between UTC texts and seconds since 1970. utcSeconds checks the fixed layout first,
 * then the numbers, then the calendar date, and gives no value as soon as one of them fails.
 * utcText goes the other way, and its result reads back to the same number for the years 0000 to
 * 9999.
 */
#include "utctime.h"

#include <chrono>
#include <cstdio>

namespace {

// The number of the digits text[from, from + count); none when one is no digit.
std::optional<int> digits(std::string_view text, std::size_t from, std::size_t count)
{
    int value = 0;
    // Does not check the text's length: the caller must know that the whole range lies inside it.
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

constexpr std::int64_t secondsPerDay = 86400;

} // namespace

std::optional<std::int64_t> utcSeconds(std::string_view text)
{
    // "YYYY-MM-DDTHH:MM:SS" then "Z", or a fraction and "Z".
    if (text.size() < 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':'
        || text[16] != ':' || text.back() != 'Z')
        return std::nullopt;
    if (text.size() > 20) {
        if (text[19] != '.' || text.size() == 21 || !digits(text, 20, text.size() - 21))
            return std::nullopt;
    }
    const auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2), minute = digits(text, 14, 2), second = digits(text, 17, 2);
    // A second of 60 is refused too, so a leap second has no value here.
    if (!year || !month || !day || !hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 59)
        return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                                           std::chrono::day(static_cast<unsigned>(*day))};
    // Refuses dates the calendar lacks, such as month 13 or 30 February; only a valid date may
    // become sys_days.
    if (!date.ok())
        return std::nullopt;
    const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
    // 1970-01-02T00:01:05Z is 1 * 86400 + 0 + 60 + 5 = 86465.
    return days * secondsPerDay + *hour * 3600 + *minute * 60 + *second;
}

std::string utcText(std::int64_t seconds)
{
    // Floor division: a moment before 1970 belongs to the day before, not the one after.
    std::int64_t days = seconds / secondsPerDay;
    std::int64_t rest = seconds % secondsPerDay;
    // For -1 the division gives day 0 and rest -1; this makes it day -1 and rest 86399, which is
    // 1969-12-31T23:59:59Z.
    if (rest < 0) {
        rest += secondsPerDay;
        --days;
    }
    const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), static_cast<int>(rest / 3600),
                  static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
    return text;
}
