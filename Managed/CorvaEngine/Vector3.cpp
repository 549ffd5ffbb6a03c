/*
 * Gives the three-float vector its spring step, its spherical blend, its boxed equality, its text
 * form and its runtime class data. The arithmetic runs here on by-value copies, except for Slerp,
 * which passes addresses through an internal call and so relies on the layout checks below. The
 * shorter SmoothDamp only supplies a limit and a time step to the longer one. The caller owns the
 * velocity and must pass the same variable on each step, since the spring keeps no other state
 * between calls.
 */
#include "Managed/CorvaEngine/Vector3.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Time.h"
#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstddef>

// Because of constinit the class data is ready before any dynamic initialiser runs, so no start-up
// order between files matters.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Vector3>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Vector3>("CorvaEngine", "Vector3", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Vectors cross to the engine by address.
static_assert(sizeof(Vector3) == sizeof(Vector3f));
// Equal size alone would still let two fields swap places, so each offset is checked too.
static_assert(offsetof(Vector3, x) == offsetof(Vector3f, x) && offsetof(Vector3, y) == offsetof(Vector3f, y) &&
              offsetof(Vector3, z) == offsetof(Vector3f, z));

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime, float maxSpeed,
                            float deltaTime)
{
    // The floor keeps omega finite: a smoothTime of 0 gives 2 / 0.0001 = 20000.
    smoothTime = Mathf::Max(0.0001f, smoothTime);
    const float omega = 2.0f / smoothTime;
    const float x = omega * deltaTime;
    // Approximates e^-x without calling exp. At x = 1 it is 1 / 2.715 = 0.368, and it stays
    // between 0 and 1 for x >= 0.
    const float decay = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    // Bounds the distance the spring sees, and so its speed. Unless this clamps, goal below equals
    // target up to rounding.
    const Vector3 change = ClampMagnitude(current - target, maxSpeed * smoothTime);
    const Vector3 goal = current - change;
    // Reads the old velocity, so it must come before currentVelocity is overwritten. From 0 to 10
    // at rest, with smoothTime 1 and deltaTime 0.5, temp is -10, the new velocity about 7.37 and
    // the output about 2.63.
    const Vector3 temp = (currentVelocity + change * omega) * deltaTime;
    currentVelocity = (currentVelocity - temp * omega) * decay;
    Vector3 output = goal + (change + temp) * decay;
    // Positive when the output lies beyond the real target, not the clamped goal, as seen from the
    // start.
    if (Dot(target - current, output - target) > 0.0f)
    {
        // Overshot: stop at the target. The velocity (output - target) /
        // deltaTime is zero for every step but one of length 0, where it
        // would be NaN.
        output = target;
        currentVelocity = zeroVector;
    }
    return output;
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime)
{
    // An infinite limit makes ClampMagnitude return any finite offset unchanged.
    return SmoothDamp(current, target, currentVelocity, smoothTime, Mathf::Infinity, Time::get_deltaTime());
}

Vector3 Vector3::Slerp(Vector3 a, Vector3 b, float t)
{
    Vector3 value;
    INTERNAL_CALL_Slerp(&a, &b, t, &value);
    return value;
}

void Vector3::INTERNAL_CALL_Slerp(Vector3* a, Vector3* b, float t, Vector3* value)
{
    // One call object serves every call of this function, and it is bound by this exact name.
    static constinit InternalCall<void(Vector3*, Vector3*, float, Vector3*)> call(
        "CorvaEngine.Vector3::INTERNAL_CALL_Slerp");
    call(a, b, t, value);
}

bool Vector3::Equals(const System::Object* other) const
{
    const Vector3* value = ValueRules::BoxedValue<Vector3>(other);
    return value != nullptr && ComponentsEqual(*value);
}

System::String* Vector3::ToString() const
{
    // The order of the array matches the numbered placeholders in the format.
    const float values[] = {x, y, z};
    return FormatValues(u"({0:F1}, {1:F1}, {2:F1})", values);
}

void Vector3::Register(Nakri::ImageBuilder& image)
{
    image.Class<Vector3>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Vector3::x)
        .Field("y", &Vector3::y)
        .Field("z", &Vector3::z)
        .Method<&Vector3::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector3::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector3::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Vector3::Slerp>("Slerp")
        .Method<&Vector3::INTERNAL_CALL_Slerp>("INTERNAL_CALL_Slerp", Nakri::kMethodPrivate);
}
} // namespace CorvaEngine
