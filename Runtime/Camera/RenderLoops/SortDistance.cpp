/*
 * Turns an object's centre into the key transparent sorting uses. ResolveTransparencySortMode
 * first reduces the camera's setting to a concrete mode, which ComputeSortDistance then switches
 * on.
 */
#include "Runtime/Camera/RenderLoops/SortDistance.h"

#include "Runtime/Services/Logging/LogAssert.h"

#include <atomic>
#include <cmath>

int32_t ResolveTransparencySortMode(int32_t mode, bool orthographic)
{
    if (mode < kTransparencySortDefault || mode > kTransparencySortCustomAxis)
    {
        static std::atomic<bool> s_Reported{false};
        // The exchange lets one thread through, once per run, so a different unknown mode later is
        // resolved silently.
        if (!s_Reported.exchange(true, std::memory_order_relaxed))
            LogReportFormat(kLogModeWarning, 0, "Unknown transparency sort mode %d: sorting by the camera's projection",
                            mode);
        mode = kTransparencySortDefault;
    }
    if (mode == kTransparencySortDefault)
        return orthographic ? kTransparencySortOrthographic : kTransparencySortPerspective;
    return mode;
}

namespace
{
float SignOf(float value)
{
    return value < 0.0f ? -1.0f : 1.0f;
}
} // namespace

SortDistance ComputeSortDistance(const CameraSortSettings& settings, const Vector3f& centre, float fudge)
{
    const Matrix4x4f& m = settings.worldToCamera;
    SortDistance result;
    // Third matrix row times the centre with w = 1; no fudge enters this value.
    result.viewDepthRaw = m.Get(2, 0) * centre.x + m.Get(2, 1) * centre.y + m.Get(2, 2) * centre.z + m.Get(2, 3);
    switch (settings.mode)
    {
    case kTransparencySortOrthographic:
        // Depth -10 with fudge 3 gives -13, so the object draws earlier, as if farther away.
        result.sortDistance = result.viewDepthRaw - fudge;
        break;
    case kTransparencySortCustomAxis:
    {
        float e = Dot(centre, settings.axis);
        if (fudge != 0.0f)
        {
            const float v = SignOf(e) * fudge + std::sqrt(std::fabs(e));
            e = v * v * SignOf(v);
        }
        result.sortDistance = -e;
        break;
    }
    default:
    {
        // Settings are resolved before they get here; anything else sorts as perspective.
        float e = SqrMagnitude(centre - settings.position);
        // The fudge is in distance units, so it is added to the root and squared again with its
        // sign kept. Squared distance 25 with fudge 2 gives 7, then -49; with fudge -7 it gives
        // -2, then +4.
        if (fudge != 0.0f)
        {
            const float d = std::sqrt(e) + fudge;
            e = d * d * SignOf(d);
        }
        result.sortDistance = -e;
        break;
    }
    }
    return result;
}
