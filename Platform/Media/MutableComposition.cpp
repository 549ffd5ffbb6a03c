/*
 * Maps times between a clip range and a composition by the ratio of their durations. Inserting a
 * range makes both durations equal, and scaling changes only the composed one. The conversions
 * read both under one lock, so a ratio never mixes old and new values. Before a range is inserted
 * they return an invalid time.
 */
#include "Platform/Media/MutableComposition.h"

#include <limits>

namespace media
{
namespace
{
// Both durations in one scale, for a ratio of their values.
bool CompositionCommonValues(const MediaTime& a, const MediaTime& b, int64_t& aValue, int64_t& bValue)
{
    // Tick counts form a ratio only in a common scale, and the finer one loses less. 10 s at scale
    // 600 and 5 s at scale 1 become 6000 and 3000.
    const int32_t scale = a.timeScale >= b.timeScale ? a.timeScale : b.timeScale;
    const MediaTime left = ConvertMediaTimeScale(a, scale);
    const MediaTime right = ConvertMediaTimeScale(b, scale);
    // Each value is the denominator in one of the two directions, so neither may be zero.
    if (!left.IsValid() || !right.IsValid() || left.value <= 0 || right.value <= 0)
        return false;
    aValue = left.value;
    bValue = right.value;
    return true;
}
// time × numerator / denominator as an exact fraction where its reduced
// scale fits, else to the nearest microsecond.
MediaTime CompositionScaleTime(const MediaTime& time, int64_t numerator, int64_t denominator)
{
    if (!time.IsValid() || numerator <= 0 || denominator <= 0)
        return InvalidMediaTime();
    // Two 64-bit factors can overflow 64 bits but always fit in 128.
    __int128 value = static_cast<__int128>(time.value) * numerator;
    __int128 scale = static_cast<__int128>(time.timeScale) * denominator;
    // Euclid's algorithm on the magnitude leaves the greatest common divisor in a. For 100/600 s
    // at the ratio 6000 to 3000, 600000/1800000 reduces by 600000 to 1/3 s.
    __int128 a = value < 0 ? -value : value;
    __int128 b = scale;
    while (b != 0)
    {
        const __int128 rest = a % b;
        a = b;
        b = rest;
    }
    if (a > 1)
    {
        value /= a;
        scale /= a;
    }
    // The reduced scale has to fit the 32-bit timeScale; otherwise the time is rounded first and
    // then scaled.
    if (scale <= std::numeric_limits<int32_t>::max() && value <= std::numeric_limits<int64_t>::max() &&
        value >= std::numeric_limits<int64_t>::min())
    {
        MediaTime result = MakeMediaTime(static_cast<int64_t>(value), static_cast<int32_t>(scale));
        result.epoch = time.epoch;
        return result;
    }
    return ConvertMediaTimeScale(MultiplyMediaTimeByRatio(ConvertMediaTimeScale(time, 1000000), numerator, denominator),
                                 1000000);
}
} // namespace

std::shared_ptr<MutableComposition> MutableComposition::Create()
{
    return std::shared_ptr<MutableComposition>(new MutableComposition());
}

bool MutableComposition::InsertTimeRange(const std::shared_ptr<URLAsset>& asset, const MediaTime& start,
                                         const MediaTime& duration)
{
    if (!asset || !start.IsValid() || !duration.IsValid() || duration.value <= 0)
        return false;
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Asset = asset;
    m_SourceStart = start;
    m_SourceDuration = duration;
    // A new range therefore starts at its natural speed and discards earlier scaling.
    m_Duration = duration;
    return true;
}

void MutableComposition::ScaleTimeRange(const MediaTime& toDuration)
{
    if (!toDuration.IsValid() || toDuration.value <= 0)
        return;
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Without an inserted range there is nothing to stretch, and the duration stays invalid.
    if (m_Asset)
        m_Duration = toDuration;
}

std::shared_ptr<URLAsset> MutableComposition::GetAsset() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Asset;
}

MediaTime MutableComposition::GetDuration() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Duration;
}

MediaTime MutableComposition::GetSourceDuration() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_SourceDuration;
}

MediaTime MutableComposition::ToSourceTime(const MediaTime& compositionTime) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int64_t source = 0, composed = 0;
    if (!CompositionCommonValues(m_SourceDuration, m_Duration, source, composed))
        return InvalidMediaTime();
    // Composition time zero is the start of the range. With a start of 2 s and 10 s squeezed into
    // 5 s, composition time 3 s gives 2 + 3 × 10 / 5 = 8 s.
    return AddMediaTimes(m_SourceStart, CompositionScaleTime(compositionTime, source, composed));
}

MediaTime MutableComposition::ToCompositionTime(const MediaTime& sourceTime) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    int64_t source = 0, composed = 0;
    if (!CompositionCommonValues(m_SourceDuration, m_Duration, source, composed))
        return InvalidMediaTime();
    // The start comes off before scaling, or it would be scaled too: 8 s gives (8 - 2) × 5 / 10 =
    // 3 s. Times outside the range are not clamped.
    return CompositionScaleTime(SubtractMediaTimes(sourceTime, m_SourceStart), composed, source);
}
} // namespace media
