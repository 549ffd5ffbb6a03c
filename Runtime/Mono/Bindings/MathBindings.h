#pragma once

// The natives behind the internal calls of the scripting API's Vector3,
// Quaternion, Matrix4x4, Random, RectOffset and Gizmos (their registered
// names go into the internal-calls list). Values cross by address: each
// input is read whole before anything is written, and each result is
// written whole.

#include "Managed/CorvaEngine/AnimationCurve.h"
#include "Managed/CorvaEngine/Color.h"
#include "Managed/CorvaEngine/Gradient.h"
#include "Managed/CorvaEngine/Matrix4x4.h"
#include "Managed/CorvaEngine/Quaternion.h"
#include "Managed/CorvaEngine/RectOffset.h"
#include "Managed/CorvaEngine/Vector2.h"
#include "Managed/CorvaEngine/Vector3.h"

#include <cstdint>

// t clamped to [0, 1]: turns a's direction towards b's and blends the lengths.
void Vector3_INTERNAL_CALL_Slerp(CorvaEngine::Vector3* a, CorvaEngine::Vector3* b, float t,
                                 CorvaEngine::Vector3* result);

// The identity for an axis of length 1e-6 or less.
void Quaternion_INTERNAL_CALL_AngleAxis(float angleDegrees, CorvaEngine::Vector3* axis,
                                        CorvaEngine::Quaternion* result);
// The rotation whose z axis is forward and whose y axis leans towards
// upwards; for a forward along upwards the shortest turn of z onto it; for a
// zero forward the identity, logged.
void Quaternion_INTERNAL_CALL_LookRotation(CorvaEngine::Vector3* forward, CorvaEngine::Vector3* upwards,
                                           CorvaEngine::Quaternion* result);
void Quaternion_INTERNAL_CALL_Slerp(CorvaEngine::Quaternion* a, CorvaEngine::Quaternion* b, float t,
                                    CorvaEngine::Quaternion* result);
void Quaternion_INTERNAL_CALL_Lerp(CorvaEngine::Quaternion* a, CorvaEngine::Quaternion* b, float t,
                                   CorvaEngine::Quaternion* result);
// Radians; z is applied first, then x, then y.
void Quaternion_INTERNAL_CALL_Internal_FromEulerRad(CorvaEngine::Vector3* euler, CorvaEngine::Quaternion* result);
void Quaternion_INTERNAL_CALL_Internal_ToEulerRad(CorvaEngine::Quaternion* rotation, CorvaEngine::Vector3* result);

// Scales, then rotates, then translates.
void Matrix4x4_INTERNAL_CALL_TRS(CorvaEngine::Vector3* position, CorvaEngine::Quaternion* rotation,
                                 CorvaEngine::Vector3* scale, CorvaEngine::Matrix4x4* result);

// All four draw from the engine's global generator.
float Random_Range(float min, float max);
int32_t Random_RandomRangeInt(int32_t min, int32_t max);
float Random_get_value();
void Random_GetRandomUnitCircle(CorvaEngine::Vector2* result);

// A RectOffset's own record of four insets.
struct RectOffsetRecord
{
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;

    static const char* GetTypeString() { return "RectOffset"; }
    static constexpr bool kMightContainPPtr = false;
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(left, "m_Left");
        transfer.Transfer(right, "m_Right");
        transfer.Transfer(top, "m_Top");
        transfer.Transfer(bottom, "m_Bottom");
    }
};

// Init stores a new record of zeros in the receiver; Cleanup frees the
// record and clears the field, so a second Cleanup or a later accessor finds
// none. The accessors raise NullReferenceException "GetRef" for a null
// receiver or record. The sums wrap around as 32-bit integers.
void RectOffset_Init(CorvaEngine::RectOffset* self);
void RectOffset_Cleanup(CorvaEngine::RectOffset* self);
int32_t RectOffset_get_left(CorvaEngine::RectOffset* self);
void RectOffset_set_left(CorvaEngine::RectOffset* self, int32_t value);
int32_t RectOffset_get_right(CorvaEngine::RectOffset* self);
void RectOffset_set_right(CorvaEngine::RectOffset* self, int32_t value);
int32_t RectOffset_get_top(CorvaEngine::RectOffset* self);
void RectOffset_set_top(CorvaEngine::RectOffset* self, int32_t value);
int32_t RectOffset_get_bottom(CorvaEngine::RectOffset* self);
void RectOffset_set_bottom(CorvaEngine::RectOffset* self, int32_t value);
int32_t RectOffset_get_horizontal(CorvaEngine::RectOffset* self);
int32_t RectOffset_get_vertical(CorvaEngine::RectOffset* self);

// Init stores a new native curve (no keys, both wrap modes 2, rotation order
// 4) holding a copy of the keys (none for a null array) sorted by time;
// Cleanup frees it when the field is set and leaves the field as it is.
// Evaluate follows the curve's wrap modes; it raises NullReferenceException
// "GetRef" for a null receiver or curve.
void AnimationCurve_Init(CorvaEngine::AnimationCurve* self, Nakri::Array<CorvaEngine::Keyframe>* keys);
void AnimationCurve_Cleanup(CorvaEngine::AnimationCurve* self);
float AnimationCurve_Evaluate(CorvaEngine::AnimationCurve* self, float time);
// Init stores a new default gradient; Cleanup frees it when the field is set
// and leaves the field as it is.
void Gradient_Init(CorvaEngine::Gradient* self);
void Gradient_Cleanup(CorvaEngine::Gradient* self);

// Gizmos are an editor aid: the player draws none and reports white.
void Gizmos_INTERNAL_CALL_DrawLine(CorvaEngine::Vector3* from, CorvaEngine::Vector3* to);
void Gizmos_INTERNAL_CALL_DrawWireSphere(CorvaEngine::Vector3* center, float radius);
void Gizmos_INTERNAL_CALL_DrawSphere(CorvaEngine::Vector3* center, float radius);
void Gizmos_INTERNAL_CALL_DrawWireCube(CorvaEngine::Vector3* center, CorvaEngine::Vector3* size);
void Gizmos_INTERNAL_CALL_DrawCube(CorvaEngine::Vector3* center, CorvaEngine::Vector3* size);
void Gizmos_INTERNAL_get_color(CorvaEngine::Color* color);
void Gizmos_INTERNAL_set_color(CorvaEngine::Color* color);
void Gizmos_INTERNAL_set_matrix(CorvaEngine::Matrix4x4* matrix);
