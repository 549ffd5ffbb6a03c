#pragma once

#include "Platform/Media/MediaTime.h"
#include "Platform/Media/URLAsset.h"

#include <memory>
#include <mutex>

namespace media
{
// One asset laid on a timeline from time zero, whose whole range can be
// stretched or squeezed to a new duration: composition time runs faster or
// slower than the clip's own by the ratio of the two durations.
class MutableComposition
{
public:
    static std::shared_ptr<MutableComposition> Create();

    // The asset's range [start, start + duration) at time zero; false
    // when the range is not valid.
    bool InsertTimeRange(const std::shared_ptr<URLAsset>& asset, const MediaTime& start, const MediaTime& duration);
    // The whole inserted range is made to last toDuration.
    void ScaleTimeRange(const MediaTime& toDuration);

    std::shared_ptr<URLAsset> GetAsset() const;
    MediaTime GetDuration() const;
    MediaTime GetSourceDuration() const;
    // Clip time of a composition time, and back, as exact ratios.
    MediaTime ToSourceTime(const MediaTime& compositionTime) const;
    MediaTime ToCompositionTime(const MediaTime& sourceTime) const;

private:
    MutableComposition() = default;

    mutable std::mutex m_Mutex;
    std::shared_ptr<URLAsset> m_Asset;
    MediaTime m_SourceStart;
    MediaTime m_SourceDuration;
    MediaTime m_Duration;
};
} // namespace media
