/*
 * Builds System.DateTime values from calendar fields, raw ticks or the host clock and converts
 * between local time and UTC. The public factories check or clamp their input and then pack it
 * through Make, which checks nothing itself. Calendar input goes through DaysFromCivil, while the
 * clock and zone paths go by Unix seconds and the host's time zone rules. The code keeps no state
 * of its own, but local results depend on the zone settings of the host.
 */
#include "Platform/ManagedRuntime/ClassLibrary/DateTime.h"

#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassLibrary/SystemExceptions.h"

#include <chrono>
#include <ctime>

// With constinit both records must be constant-initialized, so they are ready before any dynamic
// initializer runs.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<System::DateTimeKind>::s_Class{
    Nakri::DescribeEnum<System::DateTimeKind>("System", "DateTimeKind")};
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<System::DateTime>::s_Class{
    Nakri::DescribeValueType<System::DateTime>("System", "DateTime", Nakri::kClassReferenceFree)};

namespace System
{
namespace
{
// Days from 0001-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t year, int64_t month, int64_t day)
{
    // The year is taken to start in March, which puts the leap day at its end. 1970-01-01 becomes
    // year 1969, day 306: era 4, day 135080 of the era, and 4 * 146097 + 135080 - 306 = 719162
    // days.
    year -= month <= 2 ? 1 : 0;
    const int64_t era = year / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 0000-03-01 is day 0 of era 0; 0001-01-01 is 306 days later.
    return era * 146097 + dayOfEra - 306;
}

bool IsLeapYear(int32_t year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t year, int32_t month)
{
    static constexpr int32_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

DateTime Make(int64_t ticks, DateTimeKind kind)
{
    DateTime value;
    // kMaxTicks is below 2^62, so ticks in range never reach the kind bits.
    value.m_DateData = uint64_t(ticks) | (uint64_t(kind) << 62);
    return value;
}

// Seconds east of UTC of the host's local time at the Unix time.
int64_t LocalOffsetSeconds(int64_t unixSeconds)
{
    const std::time_t time = std::time_t(unixSeconds);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr)
        return 0;
    // timegm reads the local fields as if they were UTC, so the difference is the offset: two
    // hours east at Unix time 0 gives 02:00, hence 7200.
    return int64_t(timegm(&local)) - unixSeconds;
}

int64_t UnixSecondsOf(int64_t ticks)
{
    return (ticks - DateTime::kUnixEpochTicks) / DateTime::kTicksPerSecond;
}

int64_t ClampTicks(int64_t ticks)
{
    return ticks < 0 ? 0 : ticks > DateTime::kMaxTicks ? DateTime::kMaxTicks : ticks;
}
} // namespace

DateTime DateTime::FromDate(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                            DateTimeKind kind)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12)
        Nakri::RaiseArgumentOutOfRangeException(nullptr, "Year, Month, and Day parameters describe an un-representable DateTime.");
    // The month has to be checked first, because DaysInMonth indexes its table with month - 1.
    if (day < 1 || day > DaysInMonth(year, month))
        Nakri::RaiseArgumentOutOfRangeException(nullptr, "Year, Month, and Day parameters describe an un-representable DateTime.");
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
        Nakri::RaiseArgumentOutOfRangeException(nullptr, "Hour, Minute, and Second parameters describe an un-representable DateTime.");
    // Two bits could also hold 3, which is no DateTimeKind, and larger values would lose bits in
    // the shift.
    if (int32_t(kind) < 0 || int32_t(kind) > 2)
        Nakri::RaiseArgumentException("Invalid DateTimeKind value.");
    const int64_t seconds = int64_t(hour) * 3600 + int64_t(minute) * 60 + second;
    return Make(DaysFromCivil(year, month, day) * kTicksPerDay + seconds * kTicksPerSecond, kind);
}

DateTime DateTime::FromTicks(int64_t ticks, DateTimeKind kind)
{
    if (ticks < 0 || ticks > kMaxTicks)
        Nakri::RaiseArgumentOutOfRangeException("ticks", "Ticks must be between DateTime.MinValue.Ticks and DateTime.MaxValue.Ticks.");
    if (int32_t(kind) < 0 || int32_t(kind) > 2)
        Nakri::RaiseArgumentException("Invalid DateTimeKind value.");
    return Make(ticks, kind);
}

DateTime DateTime::UtcNow()
{
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(sinceEpoch).count() / 100;
    return Make(ClampTicks(kUnixEpochTicks + ticks), DateTimeKind::Utc);
}

DateTime DateTime::Now()
{
    const int64_t utc = UtcNow().GetTicks();
    // Near either end of the range the offset can push the ticks out, hence the clamp.
    return Make(ClampTicks(utc + LocalOffsetSeconds(UnixSecondsOf(utc)) * kTicksPerSecond), DateTimeKind::Local);
}

DateTime DateTime::ToUniversalTime() const
{
    if (GetKind() == DateTimeKind::Utc)
        return *this;
    // The offset at the local time read as UTC, then again at the guess,
    // which settles it across a daylight-saving change.
    const int64_t local = GetTicks();
    const int64_t guess = local - LocalOffsetSeconds(UnixSecondsOf(local)) * kTicksPerSecond;
    // With UTC+1 changing to UTC+2 at 01:00 UTC, local 01:30 that day first gets +2, so the guess
    // is 23:30 the day before. The offset there is +1, which gives the right 00:30 UTC.
    const int64_t utc = local - LocalOffsetSeconds(UnixSecondsOf(guess)) * kTicksPerSecond;
    return Make(ClampTicks(utc), DateTimeKind::Utc);
}
} // namespace System
