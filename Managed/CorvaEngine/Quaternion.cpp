/*
 * Implements the script-side rotation type by handing the heavy mathematics to the engine and
 * keeping unit conversion, comparison and formatting here. The public methods copy their arguments
 * into locals and pass addresses to the INTERNAL_CALL wrappers, which fill in a result that is
 * then returned by value. Euler angles are degrees for callers and radians for the engine, so both
 * directions convert on this side. Because the engine reads and writes through these pointers, the
 * field layout must stay equal to that of Quaternionf.
 */
#include "Managed/CorvaEngine/Quaternion.h"

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/ValueFormatting.h"
#include "Platform/ManagedRuntime/ClassDescription.h"
#include "Platform/ManagedRuntime/ClassRegistration.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/Core/Math/Quaternionf.h"

#include <cstddef>

// The reference-free flag holds because the fields are four floats. Adding a field that refers to
// a managed object would make it untrue.
template <>
constinit Nakri::ClassInfo Nakri::ValueTypeClass<CorvaEngine::Quaternion>::s_Class{
    Nakri::DescribeValueType<CorvaEngine::Quaternion>("CorvaEngine", "Quaternion", Nakri::kClassReferenceFree)};

namespace CorvaEngine
{
// Rotations cross to the engine by address.
static_assert(sizeof(Quaternion) == sizeof(Quaternionf));
// Equal size alone would let two swapped fields through, for instance w stored first, so each
// offset is checked as well.
static_assert(offsetof(Quaternion, x) == offsetof(Quaternionf, x) &&
              offsetof(Quaternion, y) == offsetof(Quaternionf, y) &&
              offsetof(Quaternion, z) == offsetof(Quaternionf, z) &&
              offsetof(Quaternion, w) == offsetof(Quaternionf, w));

bool Quaternion::Equals(const System::Object* other) const
{
    // BoxedValue gives null when the object is not a box of this type, so the null test must come
    // first in the chain before any field of q is read.
    const Quaternion* q = ValueRules::BoxedValue<Quaternion>(other);
    return q != nullptr && ValueRules::FieldEquals(x, q->x) && ValueRules::FieldEquals(y, q->y) &&
           ValueRules::FieldEquals(z, q->z) && ValueRules::FieldEquals(w, q->w);
}

System::String* Quaternion::ToString() const
{
    const float values[] = {x, y, z, w};
    return FormatValues(u"({0:F1}, {1:F1}, {2:F1}, {3:F1})", values);
}

namespace
{
// The float 0x42652EE1.
constexpr float kRadiansToDegrees = 57.29578f;
// Wraps into about [-0.0057, 359.9943].
constexpr float kWrapBelow = -0.005729578f;
// This is 360 plus kWrapBelow in float precision, so the accepted range is one full turn wide,
// shifted slightly below zero.
constexpr float kWrapAbove = 359.99426f;

// Adds or removes a single turn, so it suits angles already within about one turn of the range:
// -90 becomes 270 and 400 becomes 40, but -400 only becomes -40. A value of -0.001 is above
// kWrapBelow and stays as it is, while 359.999 is past kWrapAbove and becomes about -0.001. NaN
// fails both comparisons and is returned unchanged.
float WrapDegrees(float angle)
{
    if (angle < kWrapBelow)
        return angle + 360.0f;
    if (angle > kWrapAbove)
        return angle - 360.0f;
    return angle;
}
} // namespace

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis)
{
    Quaternion value;
    // The angle is passed on in degrees, without the conversion that Euler makes.
    INTERNAL_CALL_AngleAxis(angle, &axis, &value);
    return value;
}

Quaternion Quaternion::LookRotation(Vector3 forward)
{
    // The wrapper takes a non-const pointer, so the constant up vector is copied to a local whose
    // address can be passed.
    Vector3 upwards = Vector3::upVector;
    Quaternion value;
    INTERNAL_CALL_LookRotation(&forward, &upwards, &value);
    return value;
}

// Neither Slerp nor Lerp touches t on this side; the clamping is left to the engine call. Both
// work on by-value copies, so the caller's quaternions can't be changed through the pointers.
Quaternion Quaternion::Slerp(Quaternion a, Quaternion b, float t)
{
    Quaternion value;
    INTERNAL_CALL_Slerp(&a, &b, t, &value);
    return value;
}

Quaternion Quaternion::Lerp(Quaternion a, Quaternion b, float t)
{
    Quaternion value;
    INTERNAL_CALL_Lerp(&a, &b, t, &value);
    return value;
}

Vector3 Quaternion::get_eulerAngles() const
{
    // In a const method the object's own address can't be passed as a non-const pointer, hence the
    // copy.
    Quaternion rotation = *this;
    Vector3 radians;
    INTERNAL_CALL_Internal_ToEulerRad(&rotation, &radians);
    // Scaling has to come before wrapping, as the wrap limits are in degrees. A y of -1.5708
    // radians becomes about -90 and then about 270.
    const Vector3 degrees = radians * kRadiansToDegrees;
    return Vector3(WrapDegrees(degrees.x), WrapDegrees(degrees.y), WrapDegrees(degrees.z));
}

Quaternion Quaternion::Euler(float x, float y, float z)
{
    return Euler(Vector3(x, y, z));
}

Quaternion Quaternion::Euler(Vector3 euler)
{
    // Undoes the scaling of get_eulerAngles: 180 degrees goes to the engine as about 3.14159. No
    // wrapping is done first, so 450 is sent as 450 degrees' worth of radians.
    Vector3 radians = euler * Mathf::Deg2Rad;
    Quaternion value;
    INTERNAL_CALL_Internal_FromEulerRad(&radians, &value);
    return value;
}

// This and the wrappers below add nothing but the binding by name. They are separate methods
// because Register also publishes each one to the managed class, as private.
void Quaternion::INTERNAL_CALL_AngleAxis(float angle, Vector3* axis, Quaternion* value)
{
    static constinit InternalCall<void(float, Vector3*, Quaternion*)> call(
        "CorvaEngine.Quaternion::INTERNAL_CALL_AngleAxis");
    call(angle, axis, value);
}

void Quaternion::INTERNAL_CALL_LookRotation(Vector3* forward, Vector3* upwards, Quaternion* value)
{
    static constinit InternalCall<void(Vector3*, Vector3*, Quaternion*)> call(
        "CorvaEngine.Quaternion::INTERNAL_CALL_LookRotation");
    call(forward, upwards, value);
}

void Quaternion::INTERNAL_CALL_Slerp(Quaternion* a, Quaternion* b, float t, Quaternion* value)
{
    static constinit InternalCall<void(Quaternion*, Quaternion*, float, Quaternion*)> call(
        "CorvaEngine.Quaternion::INTERNAL_CALL_Slerp");
    call(a, b, t, value);
}

void Quaternion::INTERNAL_CALL_Lerp(Quaternion* a, Quaternion* b, float t, Quaternion* value)
{
    static constinit InternalCall<void(Quaternion*, Quaternion*, float, Quaternion*)> call(
        "CorvaEngine.Quaternion::INTERNAL_CALL_Lerp");
    call(a, b, t, value);
}

void Quaternion::INTERNAL_CALL_Internal_FromEulerRad(Vector3* euler, Quaternion* value)
{
    static constinit InternalCall<void(Vector3*, Quaternion*)> call(
        "CorvaEngine.Quaternion::INTERNAL_CALL_Internal_FromEulerRad");
    call(euler, value);
}

void Quaternion::INTERNAL_CALL_Internal_ToEulerRad(Quaternion* rotation, Vector3* value)
{
    static constinit InternalCall<void(Quaternion*, Vector3*)> call(
        "CorvaEngine.Quaternion::INTERNAL_CALL_Internal_ToEulerRad");
    call(rotation, value);
}

void Quaternion::Register(Nakri::ImageBuilder& image)
{
    using Nakri::kMethodPrivate;
    // The field names and the method names are what the managed side looks up, so they are part of
    // the type's contract. The two Euler overloads share a name and are told apart by the casts.
    image.Class<Quaternion>()
        .TypeAttributes(Nakri::kTypePublic | Nakri::kTypeSerializable)
        .Field("x", &Quaternion::x)
        .Field("y", &Quaternion::y)
        .Field("z", &Quaternion::z)
        .Field("w", &Quaternion::w)
        .Method<&Quaternion::Equals>("Equals", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Quaternion::GetHashCode>("GetHashCode", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Quaternion::ToString>("ToString", Nakri::kMethodPublic | Nakri::kMethodVirtual)
        .Method<&Quaternion::AngleAxis>("AngleAxis")
        .Method<&Quaternion::LookRotation>("LookRotation")
        .Method<&Quaternion::Slerp>("Slerp")
        .Method<&Quaternion::Lerp>("Lerp")
        .Method<&Quaternion::get_eulerAngles>("get_eulerAngles")
        .Method<static_cast<Quaternion (*)(float, float, float)>(&Quaternion::Euler)>("Euler")
        .Method<static_cast<Quaternion (*)(Vector3)>(&Quaternion::Euler)>("Euler")
        .Method<&Quaternion::INTERNAL_CALL_AngleAxis>("INTERNAL_CALL_AngleAxis", kMethodPrivate)
        .Method<&Quaternion::INTERNAL_CALL_LookRotation>("INTERNAL_CALL_LookRotation", kMethodPrivate)
        .Method<&Quaternion::INTERNAL_CALL_Slerp>("INTERNAL_CALL_Slerp", kMethodPrivate)
        .Method<&Quaternion::INTERNAL_CALL_Lerp>("INTERNAL_CALL_Lerp", kMethodPrivate)
        .Method<&Quaternion::INTERNAL_CALL_Internal_FromEulerRad>("INTERNAL_CALL_Internal_FromEulerRad", kMethodPrivate)
        .Method<&Quaternion::INTERNAL_CALL_Internal_ToEulerRad>("INTERNAL_CALL_Internal_ToEulerRad", kMethodPrivate);
}
} // namespace CorvaEngine
