#pragma once

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Math/Matrix4x4f.h"
#include "Runtime/Core/Math/Quaternionf.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/Transform/TransformHierarchy.h"

#include <cmath>
#include <cstdint>

// World-space values of a hierarchy element, computed by walking
// parentIndices to the root; safe on job threads while the main thread
// leaves the hierarchy alone.

Vector3f GetWorldPosition(const TransformHierarchy& hierarchy, int32_t index);
Quaternionf GetWorldRotation(const TransformHierarchy& hierarchy, int32_t index);
void GetWorldPositionAndRotation(const TransformHierarchy& hierarchy, int32_t index, Vector3f& position,
                                 Quaternionf& rotation);
// The world rotation-scale matrix with the world rotation removed.
Matrix3x3f GetWorldRotationAndScale(const TransformHierarchy& hierarchy, int32_t index);
Vector3f GetWorldScaleLossy(const TransformHierarchy& hierarchy, int32_t index);
Matrix4x4f GetLocalToWorldMatrix(const TransformHierarchy& hierarchy, int32_t index);
Matrix4x4f GetWorldToLocalMatrix(const TransformHierarchy& hierarchy, int32_t index);
Matrix4x4f GetLocalToWorldMatrixNoScale(const TransformHierarchy& hierarchy, int32_t index);
Matrix4x4f GetWorldToLocalMatrixNoScale(const TransformHierarchy& hierarchy, int32_t index);

Vector3f TransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& point);
// Rotations only; a negative ancestor scale flips the component.
Vector3f TransformDirectionInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& direction);
// Into the space of element index, root first; scales below 1e-9 invert to 0.
Vector3f InverseTransformPointInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& point);
Vector3f InverseTransformVectorInHierarchy(const TransformHierarchy& hierarchy, int32_t index, const Vector3f& vector);
Quaternionf InverseTransformRotationInHierarchy(const TransformHierarchy& hierarchy, int32_t index,
                                                const Quaternionf& rotation);

uint32_t GetWorldTransformType(const TransformHierarchy& hierarchy, int32_t index);
// The TransformType of a local scale.
uint32_t ClassifyTransformScale(const Vector3f& scale);
// Classifies the element's local scale and stores it in transformTypes.
void ComputeTransformType(TransformHierarchy& hierarchy, int32_t index);

// Unit length, or the identity when the squared length is not above 1e-30.
// Inline: every transform write-back normalises.
inline Quaternionf NormalizeRotation(const Quaternionf& rotation)
{
    const float d = Dot(rotation, rotation);
    if (d > 1e-30f)
        return rotation / std::sqrt(d);
    return Quaternionf::identity;
}

inline Vector3f GetWorldPosition(const TransformAccess& access)
{
    return GetWorldPosition(*access.hierarchy, static_cast<int32_t>(access.index));
}
inline Quaternionf GetWorldRotation(const TransformAccess& access)
{
    return GetWorldRotation(*access.hierarchy, static_cast<int32_t>(access.index));
}
inline Matrix4x4f GetLocalToWorldMatrix(const TransformAccess& access)
{
    return GetLocalToWorldMatrix(*access.hierarchy, static_cast<int32_t>(access.index));
}
inline Matrix4x4f GetWorldToLocalMatrix(const TransformAccess& access)
{
    return GetWorldToLocalMatrix(*access.hierarchy, static_cast<int32_t>(access.index));
}
