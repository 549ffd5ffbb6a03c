#include "Runtime/Physics/Rigidbody.h"

#include "Platform/PhysicsKit/PxExtensions.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Runtime/Core/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsWorld.h"

#include <vector>

using namespace physicskit;

CORVA_IMPLEMENT_OBJECT_CLASS(Rigidbody);

Rigidbody::Rigidbody(MemLabel label, ObjectCreationMode mode)
    : Corva::Component(label, mode), m_Actor(nullptr), m_Mass(kDefaultMass), m_ContinuousMode(0),
      m_DetectCollisions(true)
{
}

Rigidbody::~Rigidbody() {}

void Rigidbody::CleanupBeforeDestroy()
{
    ReleaseActor();
    Super::CleanupBeforeDestroy();
}

void Rigidbody::Deactivate(int32_t operation)
{
    ReleaseActor();
    Super::Deactivate(operation);
}

void Rigidbody::RecreateActor(bool addToScene)
{
    PxPhysics* physics = GetPhysicsObject();
    if (m_Actor == nullptr && physics != nullptr)
    {
        PxTransform pose;
        if (Transform* transform = GetTransformPtr())
        {
            const Vector3f position = transform->GetPosition();
            const Quaternionf rotation = transform->GetRotation();
            pose = PxTransform(PxVec3(position.x, position.y, position.z),
                               PxQuat(rotation.x, rotation.y, rotation.z, rotation.w));
        }
        if (!pose.isValid())
            pose = PxTransform();
        m_Actor = physics->createRigidDynamic(pose);
        if (m_Actor != nullptr)
            m_Actor->userData = this;
    }
    if (m_Actor != nullptr && addToScene && m_Actor->getScene() == nullptr)
        if (PxScene* scene = GetPhysicsScene())
            scene->addActor(*m_Actor);
}

void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor != nullptr)
        PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass);
}

bool Rigidbody::GetIsKinematic() const
{
    return m_Actor != nullptr && (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
}

void Rigidbody::SetIsKinematic(bool kinematic)
{
    if (m_Actor != nullptr)
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
}

void Rigidbody::ReleaseActor()
{
    if (m_Actor == nullptr)
        return;
    std::vector<Collider*> colliders;
    const PxU32 count = m_Actor->getNbShapes();
    std::vector<PxShape*> shapes(count);
    m_Actor->getShapes(shapes.data(), count);
    for (PxShape* shape : shapes)
        if (shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    for (Collider* collider : colliders)
    {
        if (collider->IsActiveAndEnabled())
            collider->ReattachIgnoring(this);
        else
            collider->DestroyShape();
    }
    m_Actor->release();
    m_Actor = nullptr;
}
