#pragma once

#include "Runtime/Core/GameObject.h"

#include <cstdint>

namespace physicskit
{
class PxRigidDynamic;
}

// The body that colliders on its game object and below it attach to. This
// form owns only the kit's dynamic actor, made and added to the scene on
// demand, with its mass from the shapes that sit on it.
class Rigidbody : public Corva::Component
{
    CORVA_DECLARE_OBJECT_CLASS(Rigidbody, Corva::Component)

public:
    static constexpr float kDefaultMass = 1.0f;

    Rigidbody(MemLabel label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void CleanupBeforeDestroy() override;
    void Deactivate(int32_t operation) override;

    // Makes the actor at the Transform's pose when there is none (added to
    // the scene when asked).
    void RecreateActor(bool addToScene);
    void UpdateMassDistribution();
    physicskit::PxRigidDynamic* GetActor() const { return m_Actor; }

    int32_t GetContinuousMode() const { return m_ContinuousMode; }
    void SetContinuousModeField(int32_t mode) { m_ContinuousMode = mode; }
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisionsField(bool detect) { m_DetectCollisions = detect; }
    bool GetIsKinematic() const;
    void SetIsKinematic(bool kinematic);
    float GetMass() const { return m_Mass; }

private:
    // The colliders on the actor move to another body or become static;
    // then the actor goes.
    void ReleaseActor();

    physicskit::PxRigidDynamic* m_Actor;
    float m_Mass;
    int32_t m_ContinuousMode;
    bool m_DetectCollisions;
};
