/*
 * Implements the scripting API's vector, quaternion, matrix, random, inset, curve and gradient
 * calls by converting managed values to engine types, running the engine's maths on them and
 * writing the converted answer through the result pointer. The random calls share one global
 * generator, so they all advance the same sequence. Inset, curve and gradient objects own a native
 * object kept in their m_Ptr field: Init must run before any use, and Cleanup frees it under the
 * memory label Init allocated it with. The gizmo calls at the end have no effect.
 */
#include "Runtime/Mono/Bindings/MathBindings.h"

#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/RandomGenerator.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Memory/LeakCheck.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Mono/ScriptingBindings.h"
#include "Runtime/Services/Curves/AnimationCurve.h"
#include "Runtime/Services/Curves/Gradient.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// The managed values and the engine's have one layout; copies keep each
// input whole until the result is written.
Vector3f ToEngine(const CorvaEngine::Vector3& v)
{
    return Vector3f(v.x, v.y, v.z);
}
Quaternionf ToEngine(const CorvaEngine::Quaternion& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}
CorvaEngine::Vector3 ToManaged(const Vector3f& v)
{
    return CorvaEngine::Vector3(v.x, v.y, v.z);
}
CorvaEngine::Quaternion ToManaged(const Quaternionf& q)
{
    return CorvaEngine::Quaternion(q.x, q.y, q.z, q.w);
}

// Limits an interpolation factor to the range 0 to 1: 1.5 becomes 1, -0.2 becomes 0 and 0.3 stays
// as it is.
float Clamp01(float t)
{
    return std::clamp(t, 0.0f, 1.0f);
}
} // namespace

// The factor is clamped before it reaches the engine's interpolation, so a t of 1.5 counts as 1
// and does not turn past b.
void Vector3_INTERNAL_CALL_Slerp(CorvaEngine::Vector3* a, CorvaEngine::Vector3* b, float t,
                                 CorvaEngine::Vector3* result)
{
    *result = ToManaged(SlerpVector3(ToEngine(*a), ToEngine(*b), Clamp01(t)));
}

// Scripts give degrees and the engine takes radians: 90 becomes 90 / 360 * 2 * 3.1415927, about
// 1.5708.
void Quaternion_INTERNAL_CALL_AngleAxis(float angleDegrees, CorvaEngine::Vector3* axis, CorvaEngine::Quaternion* result)
{
    *result = ToManaged(QuaternionFromAxisAngle(ToEngine(*axis), angleDegrees / 360.0f * 2.0f * 3.1415927f));
}

void Quaternion_INTERNAL_CALL_LookRotation(CorvaEngine::Vector3* forward, CorvaEngine::Vector3* upwards,
                                           CorvaEngine::Quaternion* result)
{
    const Vector3f view = ToEngine(*forward);
    Quaternionf rotation = Quaternionf::identity;
    // The full construction from view and up is tried first; the fallback below runs only when it
    // reports failure.
    if (!LookRotationQuaternion(view, ToEngine(*upwards), rotation))
    {
        // The length tells the two kinds of failure apart. A forward of (0, 0, 2) has length 2 and
        // still names a direction, so it is scaled to unit length and z is turned onto it. At 1e-5
        // or less there is no direction to use, and the division is skipped.
        const float length = Magnitude(view);
        if (length > 1e-5f)
            rotation = QuaternionBetween(Vector3f::zAxis, view / length);
        else
            LogReport(kLogModeLog, "Look rotation viewing vector is zero");
    }
    *result = ToManaged(rotation);
}

void Quaternion_INTERNAL_CALL_Slerp(CorvaEngine::Quaternion* a, CorvaEngine::Quaternion* b, float t,
                                    CorvaEngine::Quaternion* result)
{
    *result = ToManaged(Slerp(ToEngine(*a), ToEngine(*b), Clamp01(t)));
}

void Quaternion_INTERNAL_CALL_Lerp(CorvaEngine::Quaternion* a, CorvaEngine::Quaternion* b, float t,
                                   CorvaEngine::Quaternion* result)
{
    *result = ToManaged(Lerp(ToEngine(*a), ToEngine(*b), Clamp01(t)));
}

// Uses the same rotation order as the conversion back to angles below; changing one without the
// other would make angles come back different.
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(CorvaEngine::Vector3* euler, CorvaEngine::Quaternion* result)
{
    *result = ToManaged(EulerToQuaternion(ToEngine(*euler), kOrderScripting));
}

void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(CorvaEngine::Quaternion* rotation, CorvaEngine::Vector3* result)
{
    const Quaternionf q = ToEngine(*rotation);
    const float length = Magnitude(q);
    // A script may pass a quaternion of any length, so it is scaled to unit length first: (0, 0,
    // 0, 2) becomes (0, 0, 0, 1). Below 1e-5 the identity stands in, which avoids dividing by
    // almost nothing.
    const Quaternionf unit = length < 1e-5f ? Quaternionf::identity : q / length;
    *result = ToManaged(QuaternionToEuler(unit, kOrderScripting));
}

void Matrix4x4_INTERNAL_CALL_TRS(CorvaEngine::Vector3* position, CorvaEngine::Quaternion* rotation,
                                 CorvaEngine::Vector3* scale, CorvaEngine::Matrix4x4* result)
{
    Matrix4x4f m;
    m.SetTRS(ToEngine(*position), ToEngine(*rotation), ToEngine(*scale));
    // The raw copy below is right only while both matrices have the same size; a change to either
    // type stops the build here.
    static_assert(sizeof(m) == sizeof(*result), "sixteen floats, column by column");
    std::memcpy(static_cast<void*>(result), m.GetPtr(), sizeof(m));
}

// The bounds go to the generator as given; their order is not checked here.
float Random_Range(float min, float max)
{
    return GetGlobalRandomGenerator().RangeFloat(min, max);
}

int32_t Random_RandomRangeInt(int32_t min, int32_t max)
{
    return GetGlobalRandomGenerator().RangeInt(min, max);
}

float Random_get_value()
{
    return GetGlobalRandomGenerator().NextFloat01();
}

void Random_GetRandomUnitCircle(CorvaEngine::Vector2* result)
{
    const Vector2f point = GetGlobalRandomGenerator().InsideUnitCircle();
    *result = CorvaEngine::Vector2(point.x, point.y);
}

namespace
{
// The inset accessors all reach their record through this call, so the checks on receiver and
// record live in one place.
RectOffsetRecord* Record(CorvaEngine::RectOffset* self)
{
    return GetNativeRecordOrThrow<RectOffsetRecord>(self);
}

// Adds as unsigned because signed overflow is undefined in C++: 2147483647 + 1 gives -2147483648
// here.
int32_t WrappingSum(int32_t a, int32_t b)
{
    return int32_t(uint32_t(a) + uint32_t(b));
}
} // namespace

void RectOffset_Init(CorvaEngine::RectOffset* self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    // The field is overwritten without a look at its old value, so Init must run just once for
    // each object.
    self->m_Ptr.value = CORVA_NEW(RectOffsetRecord, kMemScriptingNativeRuntime){0, 0, 0, 0};
    MarkHeldByManagedObject(self->m_Ptr.value);
}

void RectOffset_Cleanup(CorvaEngine::RectOffset* self)
{
    // A null receiver or an already cleared field returns quietly, so a repeated call does
    // nothing.
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    CORVA_DELETE(static_cast<RectOffsetRecord*>(self->m_Ptr.value), kMemScriptingNativeRuntime);
    self->m_Ptr.value = nullptr;
}

int32_t RectOffset_get_left(CorvaEngine::RectOffset* self)
{
    return Record(self)->left;
}

void RectOffset_set_left(CorvaEngine::RectOffset* self, int32_t value)
{
    Record(self)->left = value;
}

int32_t RectOffset_get_right(CorvaEngine::RectOffset* self)
{
    return Record(self)->right;
}

void RectOffset_set_right(CorvaEngine::RectOffset* self, int32_t value)
{
    Record(self)->right = value;
}

int32_t RectOffset_get_top(CorvaEngine::RectOffset* self)
{
    return Record(self)->top;
}

void RectOffset_set_top(CorvaEngine::RectOffset* self, int32_t value)
{
    Record(self)->top = value;
}

int32_t RectOffset_get_bottom(CorvaEngine::RectOffset* self)
{
    return Record(self)->bottom;
}

void RectOffset_set_bottom(CorvaEngine::RectOffset* self, int32_t value)
{
    Record(self)->bottom = value;
}

int32_t RectOffset_get_horizontal(CorvaEngine::RectOffset* self)
{
    const RectOffsetRecord* record = Record(self);
    return WrappingSum(record->left, record->right);
}

int32_t RectOffset_get_vertical(CorvaEngine::RectOffset* self)
{
    const RectOffsetRecord* record = Record(self);
    return WrappingSum(record->top, record->bottom);
}

void AnimationCurve_Init(CorvaEngine::AnimationCurve* self, Nakri::Array<CorvaEngine::Keyframe>* keys)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    ::AnimationCurve* curve = CORVA_NEW(::AnimationCurve, kMemScriptingNativeRuntime)();
    curve->SetPreInfinity(2);
    curve->SetPostInfinity(2);
    curve->SetRotationOrder(4);
    if (keys != nullptr && keys->GetLength() > 0)
    {
        // Equal sizes let the managed elements be read in place as native keys. The assign then
        // copies them, so later changes to the managed array do not reach the curve.
        static_assert(sizeof(CorvaEngine::Keyframe) == sizeof(KeyframeFloat), "keys keep the native layout");
        const auto* first = reinterpret_cast<const KeyframeFloat*>(keys->GetElements());
        curve->m_Curve.assign(first, first + keys->GetLength());
        // Scripts may pass keys in any order: times 2, 0, 1 become 0, 1, 2. The sort is not
        // stable, so keys with equal times may change places.
        std::sort(curve->m_Curve.begin(), curve->m_Curve.end(),
                  [](const KeyframeFloat& a, const KeyframeFloat& b) { return a.time < b.time; });
    }
    // The keys were written straight into m_Curve, so the caches are reset after the last change
    // to them.
    curve->ResetCaches();
    self->m_Ptr.value = curve;
    MarkHeldByManagedObject(curve);
}

void AnimationCurve_Cleanup(CorvaEngine::AnimationCurve* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    CORVA_DELETE(static_cast<::AnimationCurve*>(self->m_Ptr.value), kMemScriptingNativeRuntime);
    // A curve cleaned up by hand is finalized later: nothing is left to free.
    self->m_Ptr.value = nullptr;
}

float AnimationCurve_Evaluate(CorvaEngine::AnimationCurve* self, float time)
{
    return GetNativeRecordOrThrow<::AnimationCurve>(self)->Evaluate(time);
}

void Gradient_Init(CorvaEngine::Gradient* self)
{
    if (self == nullptr)
        RaiseNullReferenceException("GetRef");
    self->m_Ptr.value = CORVA_NEW(::Gradient, kMemScriptingNativeRuntime)();
}

void Gradient_Cleanup(CorvaEngine::Gradient* self)
{
    if (self == nullptr || self->m_Ptr.value == nullptr)
        return;
    CORVA_DELETE(static_cast<::Gradient*>(self->m_Ptr.value), kMemScriptingNativeRuntime);
}

// The empty gizmo calls never read their arguments, so null pointers are accepted too.
void Gizmos_INTERNAL_CALL_DrawLine(CorvaEngine::Vector3*, CorvaEngine::Vector3*) {}

void Gizmos_INTERNAL_CALL_DrawWireSphere(CorvaEngine::Vector3*, float) {}

void Gizmos_INTERNAL_CALL_DrawSphere(CorvaEngine::Vector3*, float) {}

void Gizmos_INTERNAL_CALL_DrawWireCube(CorvaEngine::Vector3*, CorvaEngine::Vector3*) {}

void Gizmos_INTERNAL_CALL_DrawCube(CorvaEngine::Vector3*, CorvaEngine::Vector3*) {}

// The colour given to the setter below is not stored, so the answer does not depend on it; a null
// pointer is skipped.
void Gizmos_INTERNAL_get_color(CorvaEngine::Color* color)
{
    if (color != nullptr)
        *color = CorvaEngine::Color(1.0f, 1.0f, 1.0f, 1.0f);
}

void Gizmos_INTERNAL_set_color(CorvaEngine::Color*) {}

void Gizmos_INTERNAL_set_matrix(CorvaEngine::Matrix4x4*) {}
