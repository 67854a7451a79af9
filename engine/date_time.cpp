/*
 * Converts between DateTime and DOS date/time words, Unix seconds and Windows FILETIME ticks,
 * going through the C library's local-time functions; a zero year marks a missing or rejected
 * time.
 */
#include "date_time.h"

namespace qb::engine {

namespace {
DateTime fromTm(const std::tm& tm) {
    DateTime dt;
    dt.year = tm.tm_year + 1900;
    dt.month = tm.tm_mon + 1;
    dt.day = tm.tm_mday;
    dt.hour = tm.tm_hour;
    dt.minute = tm.tm_min;
    dt.second = tm.tm_sec;
    return dt;
}
}  // namespace

DateTime dateTimeFromDos(std::uint16_t dosDate, std::uint16_t dosTime) {
    DateTime dt;
    // Date word bits: 7 for the year offset, 4 for the month, 5 for the day; time word: 5 hour, 6
    // minute, 5 two-second units. Example: a seconds field of 15 gives second 30.
    dt.year = 1980 + (dosDate >> 9);
    dt.month = (dosDate >> 5) & 0x0f;
    dt.day = dosDate & 0x1f;
    dt.hour = dosTime >> 11;
    dt.minute = (dosTime >> 5) & 0x3f;
    dt.second = (dosTime & 0x1f) * 2;
    // A zero date word gives month 0 and is rejected here; the year is not checked since every
    // 7-bit offset is accepted.
    if (dt.month < 1 || dt.month > 12 || dt.day < 1 || dt.hour > 23 || dt.minute > 59 || dt.second > 59)
        return {};
    return dt;
}

DateTime dateTimeFromUnix(std::int64_t unixSeconds) {
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm))
        return {};
    return fromTm(tm);
}

DateTime dateTimeFromFileTime(std::uint64_t fileTime) {
    constexpr std::uint64_t kTicksPerSecond = 10'000'000;
    constexpr std::int64_t kEpochDelta = 11'644'473'600;  // 1601-01-01 to 1970-01-01 in seconds
    // Whole seconds only; the sub-second ticks are dropped by the division.
    return dateTimeFromUnix(static_cast<std::int64_t>(fileTime / kTicksPerSecond) - kEpochDelta);
}

std::int64_t unixFromDateTime(const DateTime& dt) {
    if (!dt.isValid())
        return -1;
    std::tm tm{};
    tm.tm_year = dt.year - 1900;
    tm.tm_mon = dt.month - 1;
    tm.tm_mday = dt.day;
    tm.tm_hour = dt.hour;
    tm.tm_min = dt.minute;
    tm.tm_sec = dt.second;
    // -1 lets mktime decide whether daylight saving applies; a failing mktime also returns -1, the
    // same as the invalid marker.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

}  // namespace qb::engine
