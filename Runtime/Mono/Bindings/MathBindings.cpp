#include "Runtime/Mono/Bindings/MathBindings.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>

namespace MathBindings
{
namespace
{
float Clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}
} // namespace

void Vector3Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* result)
{
    *result = SlerpVector3(*a, *b, Clamp01(t));
}

void QuaternionAngleAxis(float angleDegrees, const Vector3f* axis, Quaternionf* result)
{
    *result = QuaternionFromAxisAngle(*axis, angleDegrees / 360.0f * 2.0f * 3.1415927f);
}

void QuaternionLookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* result)
{
    const Vector3f view = *forward;
    Quaternionf rotation = Quaternionf::identity;
    if (!LookRotationQuaternion(view, *upwards, rotation))
    {
        const float length = Magnitude(view);
        if (length > 1e-5f)
            rotation = QuaternionBetween(Vector3f::zAxis, view / length);
        else
            LogReport(kLogModeLog, "Look rotation viewing vector is zero");
    }
    *result = rotation;
}

void QuaternionSlerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = Slerp(*a, *b, Clamp01(t));
}

void QuaternionLerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result)
{
    *result = Lerp(*a, *b, Clamp01(t));
}

void QuaternionFromEulerRad(const Vector3f* euler, Quaternionf* result)
{
    *result = EulerToQuaternion(*euler, kOrderScripting);
}

void QuaternionToEulerRad(const Quaternionf* rotation, Vector3f* result)
{
    const float length = Magnitude(*rotation);
    const Quaternionf unit = length < 1e-5f ? Quaternionf::identity : *rotation / length;
    *result = QuaternionToEuler(unit, kOrderScripting);
}

void Matrix4x4TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* result)
{
    Matrix4x4f m;
    m.SetTRS(*position, *rotation, *scale);
    *result = m;
}

float RandomRange(float min, float max)
{
    return GetGlobalRandomGenerator().RangeFloat(min, max);
}

int32_t RandomRangeInt(int32_t min, int32_t max)
{
    return GetGlobalRandomGenerator().RangeInt(min, max);
}

float RandomValue()
{
    return GetGlobalRandomGenerator().NextFloat01();
}

void RandomUnitCircle(Vector2f* result)
{
    *result = GetGlobalRandomGenerator().InsideUnitCircle();
}
} // namespace MathBindings
