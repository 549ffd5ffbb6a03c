#include "Game/Tween/TweenUtils.h"

#include "Platform/ManagedRuntime/ClassDescription.h"

namespace TweenEngine
{
constinit Nakri::ClassInfo TweenUtils::s_Class{Nakri::DescribeClass<TweenUtils>("", "TweenUtils")};

using CorvaEngine::Color;
using CorvaEngine::Vector3;
using CorvaEngine::Vector4;

Color TweenUtils::UnclampedLerp(Color start, Color change, float fraction)
{
    return Color(start.r + change.r * fraction, start.g + change.g * fraction, start.b + change.b * fraction,
                 start.a + change.a * fraction);
}

Vector3 TweenUtils::UnclampedLerp(Vector3 start, Vector3 change, float fraction)
{
    return Vector3(start.x + change.x * fraction, start.y + change.y * fraction, start.z + change.z * fraction);
}

Vector4 TweenUtils::UnclampedLerp(Vector4 start, Vector4 change, float fraction)
{
    return Vector4(start.x + change.x * fraction, start.y + change.y * fraction, start.z + change.z * fraction,
                   start.w + change.w * fraction);
}
} // namespace TweenEngine
