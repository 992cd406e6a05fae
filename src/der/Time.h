#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Error.h"
#include "Tag.h"

namespace der {

// UTCTime ("YYMMDDHHMMSSZ", years 50-99 in the 1900s) or GeneralizedTime ("YYYYMMDDHHMMSSZ")
// as DER and RFC 5280 have them, seconds present, no fraction, in UTC, turned into ISO 8601
// ("YYYY-MM-DDTHH:MM:SSZ"). BadTime for any other form or a date that does not exist.
Error timeToIso(Tag tag, const std::uint8_t* contents, std::size_t size, std::string& iso);

// A moment, in seconds since 1970-01-01T00:00:00Z, as DER writes it: UTCTime for the years
// 1950 to 2049, GeneralizedTime for the others (RFC 5280, RFC 5652), the tag and the contents.
// BadTime for a year beyond 0 to 9999.
Error timeFromSeconds(std::int64_t seconds, Tag& tag, std::string& text);

} // namespace der
