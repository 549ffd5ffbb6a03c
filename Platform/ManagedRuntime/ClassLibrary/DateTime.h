#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace System
{
enum class DateTimeKind : int32_t
{
    Unspecified = 0,
    Utc = 1,
    Local = 2,
};

// A point in time: ticks of 100 ns since 0001-01-01 00:00 in the low 62
// bits, the kind in the top two.
struct DateTime
{
    static constexpr int64_t kTicksPerSecond = 10'000'000;
    static constexpr int64_t kTicksPerDay = 86'400 * kTicksPerSecond;
    static constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;
    static constexpr int64_t kUnixEpochTicks = 621'355'968'000'000'000;

    // Raises ArgumentOutOfRangeException for a date or time that does not
    // exist (year 1 to 9999).
    static DateTime FromDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                             DateTimeKind kind = DateTimeKind::Unspecified);
    // Raises ArgumentOutOfRangeException outside 0 to kMaxTicks.
    static DateTime FromTicks(int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);

    static DateTime UtcNow();
    // Local time through the host's time zone.
    static DateTime Now();

    int64_t GetTicks() const { return int64_t(m_DateData & kTicksMask); }
    DateTimeKind GetKind() const { return DateTimeKind(m_DateData >> kKindShift); }

    // UTC stays; local and unspecified times are taken as local.
    DateTime ToUniversalTime() const;

    // The managed constructors and properties.
    void ConstructFromTicks(int64_t ticks) { *this = FromTicks(ticks); }
    void ConstructFromTicksWithKind(int64_t ticks, DateTimeKind kind) { *this = FromTicks(ticks, kind); }
    void ConstructFromDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second)
    {
        *this = FromDate(year, month, day, hour, minute, second);
    }
    void ConstructFromDateWithKind(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                                   int32_t second, DateTimeKind kind)
    {
        *this = FromDate(year, month, day, hour, minute, second, kind);
    }

    uint64_t m_DateData;

private:
    static constexpr int kKindShift = 62;
    static constexpr uint64_t kTicksMask = (uint64_t(1) << kKindShift) - 1;
};
} // namespace System

NAKRI_DECLARE_VALUE_TYPE(System::DateTimeKind);
NAKRI_DECLARE_VALUE_TYPE(System::DateTime);
