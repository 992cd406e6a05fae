// Moments written as DER times: UTCTime from 1950 to 2049, GeneralizedTime around it, and the
// reader's ISO text of what was written.
#include "Time.h"
#include "ErrorPrinting.h"

#include <gtest/gtest.h>

using namespace der;

// The year alone picks the tag: UTCTime from 1950 through 2049, GeneralizedTime otherwise. For
// example, -631152000 is 1950-01-01 and stays UTCTime, while one second earlier it becomes
// GeneralizedTime 1949. The other cases cover 2000's leap day, 2100 (not a leap year) and both
// ends of the four-digit years.
TEST(TimeFromSeconds, ChoosesTheTypeByTheYearAndReadsBack) {
    const struct {
        std::int64_t seconds;
        Tag tag;
        const char* text;
        const char* iso;
    } cases[] = {
        {0, kUtcTime, "700101000000Z", "1970-01-01T00:00:00Z"},
        {-631152000, kUtcTime, "500101000000Z", "1950-01-01T00:00:00Z"},
        {-631152001, kGeneralizedTime, "19491231235959Z", "1949-12-31T23:59:59Z"},
        {2524607999, kUtcTime, "491231235959Z", "2049-12-31T23:59:59Z"},
        {2524608000, kGeneralizedTime, "20500101000000Z", "2050-01-01T00:00:00Z"},
        {951825600, kUtcTime, "000229120000Z", "2000-02-29T12:00:00Z"},
        {4107542400, kGeneralizedTime, "21000301000000Z", "2100-03-01T00:00:00Z"},
        {253402300799, kGeneralizedTime, "99991231235959Z", "9999-12-31T23:59:59Z"},
        {-62167219200, kGeneralizedTime, "00000101000000Z", "0000-01-01T00:00:00Z"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        Tag tag = 0;
        std::string text;
        ASSERT_EQ(timeFromSeconds(c.seconds, tag, text), Error::None);
        EXPECT_EQ(tag, c.tag);
        EXPECT_EQ(text, c.text);
        std::string iso;
        // Reading the written text back through timeToIso shows the writer and the reader agree.
        EXPECT_EQ(
            timeToIso(tag, reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), iso),
            Error::None);
        EXPECT_EQ(iso, c.iso);
    }
}

TEST(TimeFromSeconds, RefusesYearsBeyondFourDigits) {
    // The first second of year 10000, the last second before year 0, and the int64 extremes must
    // all give BadTime.
    for (const std::int64_t seconds :
         {std::int64_t(253402300800), std::int64_t(-62167219201), INT64_MAX, INT64_MIN}) {
        SCOPED_TRACE(seconds);
        Tag tag = 0;
        std::string text;
        EXPECT_EQ(timeFromSeconds(seconds, tag, text), Error::BadTime);
    }
}
