#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

#include <cstdint>

class Rigidbody2D;
class s2Body;
class s2World;
struct TypeRecord;

// The 2D physics module: owns the solver world and its static ground body,
// runs one simulation step in every fixed step while automatic simulation
// is on, writes the moved bodies back to their Transforms and interpolates
// the bodies that ask for it in the update phase.
class PhysicsManager2D : public IPhysics2D
{
public:
    static constexpr int32_t kDepthListCount = 64;

    PhysicsManager2D();
    ~PhysicsManager2D() override;
    PhysicsManager2D(const PhysicsManager2D&) = delete;
    PhysicsManager2D& operator=(const PhysicsManager2D&) = delete;

    // Simulate with the fixed delta time while automatic simulation is on.
    void FixedUpdate() override;
    void Interpolate() override;
    Vector2f GetRigidbodyVelocity(Corva::Component& rigidbody) override;
    bool IsRigidbodyKinematic(Corva::Component& rigidbody) override;

    // One step: previous poses, the solver step, the write-back. False, with a
    // warning, for a negative dt and for a call from inside a step.
    bool Simulate(float dt);

    // The world with its ground body (static, at the origin).
    void CreateWorld(const Vector2f& gravity);
    // Every Rigidbody2D in the world forgets its body first.
    void DestroyWorld();
    // A world with fewer than two bodies and no joint, whose ground body has
    // neither fixtures nor joints, is replaced by one with the settings'
    // gravity.
    void RecreateWorldIfEmpty();

    s2World* GetWorld() const { return m_World; }
    s2Body* GetGroundBody() const { return m_GroundBody; }

    // A body joins list min(depth, 63) (moving from its old one).
    void JoinDepthLists(Rigidbody2D& body, int32_t depth);
    // Out of its depth list and the interpolation list.
    void LeaveLists(Rigidbody2D& body);

    // False while the manager moves Transforms itself.
    bool AreTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }
    bool IsSimulating() const { return m_Simulating; }
    double GetLastStepTime() const { return m_LastStepTime; }
    float GetLastStepLength() const { return m_LastStepLength; }
    // Every concrete collider class.
    const dynamic_array<const TypeRecord*>& GetColliderTypes() const { return m_ColliderTypes; }

private:
    // Parents before children: depth 0 first.
    void WriteBackPoses();
    // Turns "OnTransformChanged" off for the collider classes (and the body
    // class with withBodies), or back to what it was.
    void DisableTransformMessages(bool withBodies);
    void RestoreTransformMessages();

    s2World* m_World;
    s2Body* m_GroundBody;
    List<Rigidbody2D> m_DepthLists[kDepthListCount];
    List<Rigidbody2D> m_InterpolationList;
    dynamic_array<const TypeRecord*> m_ColliderTypes;
    // The message bits that DisableTransformMessages cleared.
    dynamic_array<uint32_t> m_DisabledMessageTypes;
    double m_LastStepTime;
    float m_LastStepLength;
    bool m_TransformMessagesEnabled;
    bool m_InterpolationListDirty;
    bool m_Simulating;
};

// The registered module; null while the module is not running.
PhysicsManager2D* GetPhysicsManager2D();

// The player-loop phases: FixedUpdate and Interpolate of the module, only
// while the game plays this frame.
void Physics2DFixedUpdatePhase();
void Physics2DInterpolatePhase();
// Slots of the phase table the two phases take.
constexpr int32_t kPhysics2DFixedUpdateSlot = 45;
constexpr int32_t kPhysics2DInterpolateSlot = 52;
