#include "Runtime/Mono/Bindings/TransformBindings.h"

#include "Runtime/Core/Math/Matrix3x3f.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Mono/ScriptingBindings.h"

namespace
{
constexpr float kLookAtMinDistance = 1e-5f;

Transform& Receiver(CorvaEngine::Transform* self)
{
    return *GetNativeObjectOrThrow<Transform>(self);
}

CorvaEngine::Transform* Wrapper(Transform* transform)
{
    return static_cast<CorvaEngine::Transform*>(GetOrCreateScriptingWrapper(transform));
}
} // namespace

void Transform_INTERNAL_get_position(CorvaEngine::Transform* self, Vector3f* value)
{
    *value = Receiver(self).GetPosition();
}

void Transform_INTERNAL_set_position(CorvaEngine::Transform* self, const Vector3f* value)
{
    Receiver(self).SetPosition(*value);
}

void Transform_INTERNAL_get_localPosition(CorvaEngine::Transform* self, Vector3f* value)
{
    *value = Receiver(self).GetLocalPosition();
}

void Transform_INTERNAL_set_localPosition(CorvaEngine::Transform* self, const Vector3f* value)
{
    Receiver(self).SetLocalPositionAndNotify(*value);
}

void Transform_INTERNAL_get_rotation(CorvaEngine::Transform* self, Quaternionf* value)
{
    *value = Receiver(self).GetRotation();
}

void Transform_INTERNAL_set_rotation(CorvaEngine::Transform* self, const Quaternionf* value)
{
    Receiver(self).SetRotation(*value);
}

void Transform_INTERNAL_get_localRotation(CorvaEngine::Transform* self, Quaternionf* value)
{
    *value = Receiver(self).GetLocalRotation();
}

void Transform_INTERNAL_set_localRotation(CorvaEngine::Transform* self, const Quaternionf* value)
{
    Receiver(self).SetLocalRotationAndNotify(*value);
}

void Transform_INTERNAL_get_localScale(CorvaEngine::Transform* self, Vector3f* value)
{
    *value = Receiver(self).GetLocalScale();
}

void Transform_INTERNAL_set_localScale(CorvaEngine::Transform* self, const Vector3f* value)
{
    Receiver(self).SetLocalScaleAndNotify(*value);
}

CorvaEngine::Transform* Transform_get_parentInternal(CorvaEngine::Transform* self)
{
    return Wrapper(Receiver(self).GetParent());
}

void Transform_set_parentInternal(CorvaEngine::Transform* self, CorvaEngine::Transform* parent)
{
    Transform& transform = Receiver(self);
    // The caller is not told of a refusal.
    transform.SetParent(static_cast<Transform*>(GetCachedNativePointer(parent)), true);
}

void Transform_INTERNAL_get_worldToLocalMatrix(CorvaEngine::Transform* self, Matrix4x4f* value)
{
    *value = Receiver(self).GetWorldToLocalMatrix();
}

void Transform_INTERNAL_get_localToWorldMatrix(CorvaEngine::Transform* self, Matrix4x4f* value)
{
    *value = Receiver(self).GetLocalToWorldMatrix();
}

void Transform_INTERNAL_CALL_LookAt(CorvaEngine::Transform* self, const Vector3f* worldPosition,
                                    const Vector3f* worldUp)
{
    Transform& transform = Receiver(self);
    const Vector3f forward = *worldPosition - transform.GetPosition();
    Quaternionf rotation = Quaternionf::identity;
    if (!LookRotationQuaternion(forward, *worldUp, rotation))
    {
        // No basis with this up vector: the shortest turn of z onto the view.
        const float length = Magnitude(forward);
        if (!(length > kLookAtMinDistance))
            return;
        Matrix3x3f turn;
        FromToRotationMatrix(Vector3f::zAxis, forward / length, turn);
        MatrixToQuaternion(turn, rotation);
    }
    transform.SetRotation(rotation);
}

void Transform_INTERNAL_CALL_TransformDirection(CorvaEngine::Transform* self, const Vector3f* direction,
                                                Vector3f* value)
{
    *value = Receiver(self).TransformDirection(*direction);
}

void Transform_INTERNAL_CALL_InverseTransformVector(CorvaEngine::Transform* self, const Vector3f* vector,
                                                    Vector3f* value)
{
    *value = Receiver(self).InverseTransformVector(*vector);
}

void Transform_INTERNAL_CALL_TransformPoint(CorvaEngine::Transform* self, const Vector3f* position, Vector3f* value)
{
    *value = Receiver(self).TransformPoint(*position);
}

void Transform_INTERNAL_CALL_InverseTransformPoint(CorvaEngine::Transform* self, const Vector3f* position,
                                                   Vector3f* value)
{
    *value = Receiver(self).InverseTransformPoint(*position);
}

int32_t Transform_get_childCount(CorvaEngine::Transform* self)
{
    return int32_t(Receiver(self).GetChildrenCount());
}

CorvaEngine::Transform* Transform_GetChild(CorvaEngine::Transform* self, int32_t index)
{
    Transform& transform = Receiver(self);
    if (index < 0 || size_t(index) >= transform.GetChildrenCount())
        RaiseCorvaException("Transform child out of bounds");
    return Wrapper(&transform.GetChild(size_t(index)));
}
