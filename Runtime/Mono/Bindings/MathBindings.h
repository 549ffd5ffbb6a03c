#pragma once

// The natives behind the internal calls of the scripting API's Vector3,
// Quaternion, Matrix4x4 and Random. Values cross by address in the engine's
// layouts: inputs are read whole before anything is written, and each result
// is written whole.

#include <cstdint>

struct Vector2f;
struct Vector3f;
struct Quaternionf;
struct Matrix4x4f;

namespace MathBindings
{
// t clamped to [0, 1]: turns a's direction towards b's and blends the lengths.
void Vector3Slerp(const Vector3f* a, const Vector3f* b, float t, Vector3f* result);

// The identity for an axis of length 1e-6 or less.
void QuaternionAngleAxis(float angleDegrees, const Vector3f* axis, Quaternionf* result);
// The rotation whose z axis is forward and whose y axis leans towards
// upwards; for a forward along upwards the shortest turn from z onto it; for a
// zero forward the identity, logged.
void QuaternionLookRotation(const Vector3f* forward, const Vector3f* upwards, Quaternionf* result);
void QuaternionSlerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result);
void QuaternionLerp(const Quaternionf* a, const Quaternionf* b, float t, Quaternionf* result);
// Radians; z is applied first, then x, then y.
void QuaternionFromEulerRad(const Vector3f* euler, Quaternionf* result);
void QuaternionToEulerRad(const Quaternionf* rotation, Vector3f* result);

// Scales, then rotates, then translates.
void Matrix4x4TRS(const Vector3f* position, const Quaternionf* rotation, const Vector3f* scale, Matrix4x4f* result);

// All four draw from the engine's global generator.
float RandomRange(float min, float max);
int32_t RandomRangeInt(int32_t min, int32_t max);
float RandomValue();
void RandomUnitCircle(Vector2f* result);
} // namespace MathBindings
