#pragma once

#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Vector3.h"
#include "Managed/CorvaEngine/Vector4.h"
#include "Platform/ManagedRuntime/Object.h"

namespace TweenEngine
{
// Helpers of the tween properties.
class TweenUtils : public System::Object
{
    NAKRI_CLASS(TweenUtils, System::Object)

public:
    // start + change * fraction per component. The fraction is not clamped:
    // overshooting eases carry the value past its ends.
    static CorvaEngine::Color UnclampedLerp(CorvaEngine::Color start, CorvaEngine::Color change, float fraction);
    static CorvaEngine::Vector3 UnclampedLerp(CorvaEngine::Vector3 start, CorvaEngine::Vector3 change, float fraction);
    static CorvaEngine::Vector4 UnclampedLerp(CorvaEngine::Vector4 start, CorvaEngine::Vector4 change, float fraction);
};
} // namespace TweenEngine
