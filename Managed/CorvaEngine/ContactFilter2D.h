#pragma once

#include "Platform/ManagedRuntime/Object.h"

#include <cstdint>

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// The scripts' filter for the 2D queries, in the layout the queries read.
struct ContactFilter2D
{
    bool useTriggers = false;
    bool useLayerMask = false;
    bool useDepth = false;
    bool useOutsideDepth = false;
    bool useNormalAngle = false;
    bool useOutsideNormalAngle = false;
    int32_t layerMask = 0;
    float minDepth = 0.0f;
    float maxDepth = 0.0f;
    float minNormalAngle = 0.0f;
    float maxNormalAngle = 0.0f;

    static constexpr float kNormalAngleUpperLimit = 359.9999f;

    // Non-finite depths to the float range, angles into their limits (NaN to
    // the nearer end of the whole range), each range ordered.
    void Normalize();
    void SetLayerMask(int32_t mask);
    void SetDepth(float minimum, float maximum);
    // Triggers as the 2D setting has them at the call; layers and depth on.
    static ContactFilter2D CreateLegacyFilter(int32_t layerMask, float minimum, float maximum);

    static void Register(Nakri::ImageBuilder& image);
};

} // namespace CorvaEngine

NAKRI_DECLARE_VALUE_TYPE(CorvaEngine::ContactFilter2D);
