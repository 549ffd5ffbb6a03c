#pragma once

#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

// The 161 fixed slots of a clip's index array: motion 0-6, root 7-13, the
// four goals 14-41, body muscles 42-96, fingers 97-136 and the translation
// degrees of freedom 137-160.
constexpr int32_t kMuscleCurveCount = 161;
constexpr int32_t kFirstRootCurve = 7;
constexpr int32_t kFirstHumanCurve = 14;

// The Kinova form of a clip, allocated in the clip's chained allocator. It
// holds here the timing, speeds, loop settings and slot table that the
// clip's motion queries read; the delta pose, the reference transforms and
// the sampled clip data join it with the clip's stored form. Fresh values
// as a new constant has them.
struct ClipMuscleConstant
{
    // A three-float speed held as four floats.
    Vector4f m_AverageSpeed;
    float m_StartTime = 0.0f;
    float m_StopTime = 1.0f;
    float m_OrientationOffsetY = 0.0f;
    float m_Level = 0.0f;
    float m_CycleOffset = 0.0f;
    float m_AverageAngularSpeed = 0.0f;
    // The clip value feeding each slot; -1 for none.
    int32_t m_IndexArray[kMuscleCurveCount];
    bool m_Mirror = false;
    bool m_LoopTime = false;
    bool m_LoopBlend = false;
    bool m_LoopBlendOrientation = false;
    bool m_LoopBlendPositionY = false;
    bool m_LoopBlendPositionXZ = false;
    bool m_StartAtOrigin = true;
    bool m_KeepOriginalOrientation = false;
    bool m_KeepOriginalPositionY = true;
    bool m_KeepOriginalPositionXZ = false;
    bool m_HeightFromFeet = false;

    ClipMuscleConstant()
    {
        for (int32_t& index : m_IndexArray)
            index = -1;
    }
};
