/*
 * Does arithmetic on times held as a whole number of ticks and a tick rate per second. Changes of
 * scale and ratios go through one helper that multiplies in 128 bits and rounds once, so no
 * precision is lost on the way. An invalid operand, a zero divisor or a result outside 64 bits
 * yields an invalid time, which later operations pass on, so a chain of calculations can be
 * checked once at its end.
 */
#include "Platform/Media/MediaTime.h"

#include <cmath>
#include <limits>

namespace media
{
namespace
{
// value × numerator / denominator to the nearest integer (halves away from
// zero); false when the result leaves 64 bits.
bool MediaTimeScaleValue(int64_t value, int64_t numerator, int64_t denominator, int64_t& result)
{
    if (denominator == 0)
        return false;
    // Two 64-bit factors give at most 2^126 in size, so the product cannot overflow.
    __int128 product = static_cast<__int128>(value) * numerator;
    __int128 divisor = denominator;
    // The sign moves to the product, since the rounding tests below need a positive divisor.
    if (divisor < 0)
    {
        divisor = -divisor;
        product = -product;
    }
    __int128 quotient = product / divisor;
    const __int128 remainder = product % divisor;
    // Division truncates toward zero and the remainder takes the product's sign, so each direction
    // has its own test. 7 / 2 gives 3 remainder 1 and becomes 4; -7 / 2 gives -3 remainder -1 and
    // becomes -4.
    if (remainder * 2 >= divisor)
        ++quotient;
    else if (remainder * 2 <= -divisor)
        --quotient;
    if (quotient > std::numeric_limits<int64_t>::max() || quotient < std::numeric_limits<int64_t>::min())
        return false;
    result = static_cast<int64_t>(quotient);
    return true;
}
} // namespace

MediaTime MakeMediaTime(int64_t value, int32_t timeScale)
{
    if (timeScale <= 0)
        return InvalidMediaTime();
    MediaTime time;
    time.value = value;
    time.timeScale = timeScale;
    time.flags = kMediaTimeValid;
    return time;
}

MediaTime InvalidMediaTime()
{
    return MediaTime();
}

MediaTime ZeroMediaTime()
{
    // Scale 1 is the lowest allowed, so adding this to a valid time keeps the other's scale and
    // loses nothing to rounding.
    return MakeMediaTime(0, 1);
}

MediaTime MakeMediaTimeWithSeconds(double seconds, int32_t timeScale)
{
    if (!std::isfinite(seconds) || timeScale <= 0)
        return InvalidMediaTime();
    const double ticks = std::round(seconds * timeScale);
    // The bound lies just below 2^63 (about 9.223e18), which keeps the cast defined. Written as a
    // negated "less than", it also refuses an infinite product. 1.5 seconds at scale 600 passes as
    // 900 ticks.
    if (!(std::fabs(ticks) < 9.2e18))
        return InvalidMediaTime();
    return MakeMediaTime(static_cast<int64_t>(ticks), timeScale);
}

double GetMediaTimeSeconds(const MediaTime& time)
{
    // An invalid time reads as 0.0 here, the same as a real zero, so callers that care have to
    // test IsValid first.
    if (!time.IsValid())
        return 0.0;
    return static_cast<double>(time.value) / time.timeScale;
}

MediaTime ConvertMediaTimeScale(const MediaTime& time, int32_t timeScale)
{
    if (!time.IsValid() || timeScale <= 0)
        return InvalidMediaTime();
    if (time.timeScale == timeScale)
        return time;
    int64_t value = 0;
    // Going to a coarser scale rounds: 1001/30000 at scale 600 is 20.02 ticks and becomes 20.
    if (!MediaTimeScaleValue(time.value, timeScale, time.timeScale, value))
        return InvalidMediaTime();
    MediaTime result = MakeMediaTime(value, timeScale);
    result.epoch = time.epoch;
    return result;
}

int CompareMediaTimes(const MediaTime& a, const MediaTime& b)
{
    const bool aValid = a.IsValid();
    const bool bValid = b.IsValid();
    // Invalid times sort before all valid ones and equal each other, which keeps the order usable
    // for sorting.
    if (!aValid || !bValid)
        return aValid == bValid ? 0 : (aValid ? 1 : -1);
    // The epoch outranks the value: any time of a lower epoch comes first.
    if (a.epoch != b.epoch)
        return a.epoch < b.epoch ? -1 : 1;
    // Cross-multiplied rather than converted, so nothing is rounded: 1/2 and 300/600 both give 600
    // and compare equal.
    const __int128 left = static_cast<__int128>(a.value) * b.timeScale;
    const __int128 right = static_cast<__int128>(b.value) * a.timeScale;
    return left < right ? -1 : (left > right ? 1 : 0);
}

namespace
{
// Works at the finer of the two scales, so only the coarser operand can be rounded. 1/24 + 1/30
// uses scale 30, where 1/24 is 1.25 ticks and becomes 1, and gives 2/30. The epoch is taken from
// a.
MediaTime MediaTimeCombine(const MediaTime& a, const MediaTime& b, int sign)
{
    if (!a.IsValid() || !b.IsValid())
        return InvalidMediaTime();
    const int32_t scale = a.timeScale >= b.timeScale ? a.timeScale : b.timeScale;
    const MediaTime left = ConvertMediaTimeScale(a, scale);
    const MediaTime right = ConvertMediaTimeScale(b, scale);
    if (!left.IsValid() || !right.IsValid())
        return InvalidMediaTime();
    int64_t value = 0;
    const bool overflow = sign > 0 ? __builtin_add_overflow(left.value, right.value, &value)
                                   : __builtin_sub_overflow(left.value, right.value, &value);
    if (overflow)
        return InvalidMediaTime();
    MediaTime result = MakeMediaTime(value, scale);
    result.epoch = a.epoch;
    return result;
}
} // namespace

MediaTime AddMediaTimes(const MediaTime& a, const MediaTime& b)
{
    return MediaTimeCombine(a, b, 1);
}

MediaTime SubtractMediaTimes(const MediaTime& a, const MediaTime& b)
{
    return MediaTimeCombine(a, b, -1);
}

MediaTime MultiplyMediaTime(const MediaTime& time, int32_t multiplier)
{
    return MultiplyMediaTimeByRatio(time, multiplier, 1);
}

MediaTime DivideMediaTime(const MediaTime& time, int32_t divisor)
{
    // The scale stays and the ticks are rounded: 5/600 divided by 2 gives 3/600. A divisor of 0
    // gives an invalid time.
    return MultiplyMediaTimeByRatio(time, 1, divisor);
}

MediaTime MultiplyMediaTimeByRatio(const MediaTime& time, int64_t numerator, int64_t denominator)
{
    if (!time.IsValid())
        return InvalidMediaTime();
    int64_t value = 0;
    if (!MediaTimeScaleValue(time.value, numerator, denominator, value))
        return InvalidMediaTime();
    MediaTime result = MakeMediaTime(value, time.timeScale);
    result.epoch = time.epoch;
    return result;
}
} // namespace media
