#pragma once

#include "Managed/CorvaEngine/Keyframe.h"
#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Box.h"
#include "Platform/ManagedRuntime/Object.h"

namespace Nakri
{
class ImageBuilder;
}

namespace CorvaEngine
{
// A float curve kept in native memory; the finalizer frees it.
class AnimationCurve : public System::Object
{
    NAKRI_CLASS(AnimationCurve, System::Object)

public:
    void Construct();
    void Construct(Nakri::Array<Keyframe>* keys);

    // Two keys joined by a straight line; the slope is divided in single
    // precision, so equal times give an infinite or NaN slope.
    static AnimationCurve* CreateLinear(float timeStart, float valueStart, float timeEnd, float valueEnd);

    // Raises NullReferenceException "GetRef" without a native curve.
    float Evaluate(float time);

    static void Finalize(System::Object* object);
    void Init(Nakri::Array<Keyframe>* keys);
    void Cleanup();

    static void Register(Nakri::ImageBuilder& image);

    System::IntPtr m_Ptr = {};
};
} // namespace CorvaEngine
