#pragma once
// A calendar date and time of day in local time, as archive entries carry it.
// ZIP's DOS timestamps have no time zone; UTC timestamps from extra fields are
// converted to local time by the reader, so every time the engine reports is local.

#include <cstdint>
#include <ctime>

namespace qb::engine {

struct DateTime {
    int year = 0;   // 0 means "no time"
    int month = 0;  // 1..12
    int day = 0;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;

    bool isValid() const { return year != 0; }
    friend bool operator==(const DateTime&, const DateTime&) = default;
};

// MS-DOS date and time words as stored in ZIP headers. A zero or impossible
// date gives an invalid DateTime.
DateTime dateTimeFromDos(std::uint16_t dosDate, std::uint16_t dosTime);

// Seconds since 1970-01-01 UTC, converted to local time.
DateTime dateTimeFromUnix(std::int64_t unixSeconds);

// Windows FILETIME (100 ns ticks since 1601-01-01 UTC), converted to local time.
DateTime dateTimeFromFileTime(std::uint64_t fileTime);

// Local DateTime to seconds since the epoch (mktime); -1 when invalid.
std::int64_t unixFromDateTime(const DateTime& dt);

}  // namespace qb::engine
