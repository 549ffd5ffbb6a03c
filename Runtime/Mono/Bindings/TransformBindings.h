#pragma once

// The internal calls of CorvaEngine.Transform (their registered names are in
// the internal-calls list). Vectors, quaternions and matrices cross by
// address in the engine's layouts.

#include "Managed/CorvaEngine/InternalCall.h"
#include "Managed/CorvaEngine/Transform.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"

#include <cstdint>

void Transform_INTERNAL_get_position(CorvaEngine::Transform* self, Vector3f* value);
void Transform_INTERNAL_set_position(CorvaEngine::Transform* self, const Vector3f* value);
void Transform_INTERNAL_get_localPosition(CorvaEngine::Transform* self, Vector3f* value);
void Transform_INTERNAL_set_localPosition(CorvaEngine::Transform* self, const Vector3f* value);
void Transform_INTERNAL_get_rotation(CorvaEngine::Transform* self, Quaternionf* value);
void Transform_INTERNAL_set_rotation(CorvaEngine::Transform* self, const Quaternionf* value);
void Transform_INTERNAL_get_localRotation(CorvaEngine::Transform* self, Quaternionf* value);
void Transform_INTERNAL_set_localRotation(CorvaEngine::Transform* self, const Quaternionf* value);
void Transform_INTERNAL_get_localScale(CorvaEngine::Transform* self, Vector3f* value);
void Transform_INTERNAL_set_localScale(CorvaEngine::Transform* self, const Vector3f* value);
CorvaEngine::Transform* Transform_get_parentInternal(CorvaEngine::Transform* self);
void Transform_set_parentInternal(CorvaEngine::Transform* self, CorvaEngine::Transform* parent);
void Transform_INTERNAL_get_worldToLocalMatrix(CorvaEngine::Transform* self, Matrix4x4f* value);
void Transform_INTERNAL_get_localToWorldMatrix(CorvaEngine::Transform* self, Matrix4x4f* value);
void Transform_INTERNAL_CALL_LookAt(CorvaEngine::Transform* self, const Vector3f* worldPosition,
                                    const Vector3f* worldUp);
void Transform_INTERNAL_CALL_TransformDirection(CorvaEngine::Transform* self, const Vector3f* direction,
                                                Vector3f* value);
void Transform_INTERNAL_CALL_InverseTransformVector(CorvaEngine::Transform* self, const Vector3f* vector,
                                                    Vector3f* value);
void Transform_INTERNAL_CALL_TransformPoint(CorvaEngine::Transform* self, const Vector3f* position, Vector3f* value);
void Transform_INTERNAL_CALL_InverseTransformPoint(CorvaEngine::Transform* self, const Vector3f* position,
                                                   Vector3f* value);
int32_t Transform_get_childCount(CorvaEngine::Transform* self);
CorvaEngine::Transform* Transform_GetChild(CorvaEngine::Transform* self, int32_t index);
