/*
 * Finds the rigidbody that governs an audio object and reads its velocity through the physics
 * interface.
 */
#include "Runtime/Audio/AudioRigidbody.h"

#include "Runtime/Core/GameObject.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

// The nearest body wins: the object's own first, then its ancestors' upwards. Null means none was
// found up to the root.
Corva::Component* FindAudioRigidbodyInHierarchy(GameObject& gameObject)
{
    if (Corva::Component* own = gameObject.QueryComponent(&TypeRecords::Rigidbody))
        return own;
    Transform* transform = gameObject.GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
        if (GameObject* above = parent->GetGameObjectPtr())
            if (Corva::Component* body = above->QueryComponent(&TypeRecords::Rigidbody))
                return body;
    return nullptr;
}

// Without a physics module the body counts as standing still.
Vector3f GetAudioRigidbodyVelocity(Corva::Component& rigidbody)
{
    IPhysics* physics = GetIPhysics();
    return physics != nullptr ? physics->GetBodyVelocity(rigidbody) : Vector3f(0.0f, 0.0f, 0.0f);
}
