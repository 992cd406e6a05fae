/*
 * Converts between seconds since 1970 and the DER time forms of X.509. timeFromSeconds splits
 * seconds into whole days and a second of the day, turns the days into a civil date with
 * civilFromDays, and writes UTCTime for years 1950 to 2049 and GeneralizedTime for other years up
 * to 9999. timeToIso reads either form, requires seconds and a final Z, checks each field's range
 * and gives ISO 8601 text.
 */
#include "Time.h"

namespace der {

namespace {

// Reads exactly count ASCII digits; any other byte makes it fail, with value holding the digits
// read so far.
bool digits(const std::uint8_t* text, std::size_t count, unsigned& value) {
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

unsigned daysIn(unsigned year, unsigned month) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian leap years: 2000 is one, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

// Gives two digits only for values below 100.
std::string twoDigits(unsigned value) {
    return std::string(1, char('0' + value / 10)) + char('0' + value % 10);
}

// The civil date of a day counted from 1970-01-01, in the proleptic Gregorian calendar.
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
    days += 719468; // from 0000-03-01, so that a leap day ends its year
    // An era is 400 years of 146097 days; negative days are rounded toward minus infinity before
    // dividing.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153; // 0 is March
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    // For day 0: days becomes 719468, era 4, dayOfEra 135080, yearOfEra 369, dayOfYear 306 and
    // shiftedMonth 10, so day 1, month 1 and year 369 + 1600 + 1 = 1970.
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

} // namespace

Error timeFromSeconds(std::int64_t seconds, Tag& tag, std::string& text) {
    constexpr std::int64_t kDay = 86400;
    // Far enough out for any date of four digits, near enough that no arithmetic overflows.
    if (seconds < -kDay * 800000 || seconds > kDay * 3000000)
        return Error::BadTime;
    // Floor division: -1 second gives day -1 and secondOfDay 86399, that is 1969-12-31 23:59:59.
    const std::int64_t days = (seconds >= 0 ? seconds : seconds - (kDay - 1)) / kDay;
    const auto secondOfDay = static_cast<unsigned>(seconds - days * kDay);
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);
    if (year < 0 || year > 9999)
        return Error::BadTime;
    const auto y = static_cast<unsigned>(year);
    // The same 1950 to 2049 window in which timeToIso reads a two-digit year, so 1969 is written
    // 691231235959Z and read back as 1969.
    const bool utc = y >= 1950 && y <= 2049;
    text = (utc ? "" : twoDigits(y / 100)) + twoDigits(y % 100) + twoDigits(month) +
           twoDigits(day) + twoDigits(secondOfDay / 3600) + twoDigits(secondOfDay / 60 % 60) +
           twoDigits(secondOfDay % 60) + "Z";
    tag = utc ? kUtcTime : kGeneralizedTime;
    return Error::None;
}

Error timeToIso(Tag tag, const std::uint8_t* contents, std::size_t size, std::string& iso) {
    const std::size_t yearDigits = tag == kUtcTime ? 2 : tag == kGeneralizedTime ? 4 : 0;
    if (yearDigits == 0)
        return Error::UnexpectedTag;
    // Only the forms with seconds and Z are taken: 13 bytes for UTCTime and 15 for
    // GeneralizedTime, so fractions and offsets fail.
    if (size != yearDigits + 11 || contents[size - 1] != 'Z')
        return Error::BadTime;
    unsigned year, month, day, hour, minute, second;
    const std::uint8_t* at = contents;
    if (!digits(at, yearDigits, year) || !digits(at + yearDigits, 2, month) ||
        !digits(at + yearDigits + 2, 2, day) || !digits(at + yearDigits + 4, 2, hour) ||
        !digits(at + yearDigits + 6, 2, minute) || !digits(at + yearDigits + 8, 2, second))
        return Error::BadTime;
    if (tag == kUtcTime)
        year += year < 50 ? 2000 : 1900;
    if (month < 1 || month > 12 || day < 1 || day > daysIn(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return Error::BadTime;
    // The year is always written as four digits, built one digit at a time, so year 800 comes out
    // as 0800.
    iso = std::to_string(year / 1000) + std::to_string(year / 100 % 10) + twoDigits(year % 100) +
          "-" + twoDigits(month) + "-" + twoDigits(day) + "T" + twoDigits(hour) + ":" +
          twoDigits(minute) + ":" + twoDigits(second) + "Z";
    return Error::None;
}

} // namespace der
