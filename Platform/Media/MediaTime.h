#pragma once

#include <cstdint>

namespace media
{
enum MediaTimeFlags : uint32_t
{
    kMediaTimeValid = 1u << 0,
};

// A point or span of media time as a fraction value / timeScale seconds. It
// stays rational: conversions between scales are done in integers, rounded
// to the nearest tick, so that frame times compare exactly.
struct MediaTime
{
    int64_t value = 0;
    int32_t timeScale = 0;
    uint32_t flags = 0;
    int64_t epoch = 0;

    bool IsValid() const { return (flags & kMediaTimeValid) != 0 && timeScale > 0; }
};

MediaTime MakeMediaTime(int64_t value, int32_t timeScale);
MediaTime InvalidMediaTime();
MediaTime ZeroMediaTime();
// Seconds to the nearest tick of the scale.
MediaTime MakeMediaTimeWithSeconds(double seconds, int32_t timeScale);
double GetMediaTimeSeconds(const MediaTime& time); // 0 for an invalid time

// The time in another scale, rounded to the nearest tick; invalid stays
// invalid, and a result outside 64 bits is invalid too.
MediaTime ConvertMediaTimeScale(const MediaTime& time, int32_t timeScale);
// -1, 0 or 1; an invalid time sorts before every valid one.
int CompareMediaTimes(const MediaTime& a, const MediaTime& b);
// Sums and differences in the finer of the two scales.
MediaTime AddMediaTimes(const MediaTime& a, const MediaTime& b);
MediaTime SubtractMediaTimes(const MediaTime& a, const MediaTime& b);
// Exact where the value allows it (the scale is kept); invalid on overflow.
MediaTime MultiplyMediaTime(const MediaTime& time, int32_t multiplier);
// Rounded to the nearest tick; invalid for a divisor of 0.
MediaTime DivideMediaTime(const MediaTime& time, int32_t divisor);
// time × numerator / denominator, rounded to the nearest tick.
MediaTime MultiplyMediaTimeByRatio(const MediaTime& time, int64_t numerator, int64_t denominator);

inline bool operator==(const MediaTime& a, const MediaTime& b)
{
    return CompareMediaTimes(a, b) == 0;
}
} // namespace media
