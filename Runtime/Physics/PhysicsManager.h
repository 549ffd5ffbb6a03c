#pragma once

#include "Platform/PhysicsKit/PxSimulationEventCallback.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/Containers/LinkedList.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Physics/Collision.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>
#include <map>
#include <utility>

namespace physicskit
{
class PxShape;
}

class Collider;
class Rigidbody;
class MessageId;
struct RigidbodyInterpolationInfo;

// The player-loop slots of the pre-step, the step and the interpolation.
constexpr int32_t kPhysicsPreStepSlot = 34;
constexpr int32_t kPhysicsSimulateSlot = 44;
constexpr int32_t kPhysicsInterpolateSlot = 51;

// The project's 3D physics settings (manager slot 9): pushes the scene-wide
// ones into the kit scene, mirrors the default material into the kit's first
// material and answers which layers collide. The kit's event callback of the
// world's scene.
class PhysicsManager : public GlobalGameManager, public physicskit::PxSimulationEventCallback
{
    CORVA_DECLARE_OBJECT_CLASS(PhysicsManager, GlobalGameManager)
    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    static constexpr int32_t kLayerCount = 32;
    static constexpr int32_t kMinSolverIterations = 1;
    static constexpr int32_t kMaxSolverIterations = 255;
    static constexpr float kDefaultBounceThreshold = 2.0f;
    static constexpr float kDefaultSleepThreshold = 0.005f;
    static constexpr float kDefaultContactOffset = 0.01f;
    // Bodies deeper than this share the last bucket.
    static constexpr int32_t kDepthBucketCount = 64;

    PhysicsManager(MemLabel label, ObjectCreationMode mode);
    ~PhysicsManager() override;

    // Start and stop of the kit and its world.
    static void InitializeClass();
    static void CleanupClass();

    // Only while the kit is up.
    void Reset() override;
    // Pushes gravity and the bounce threshold into the kit scene.
    void AfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    // Copies the default material, or the reset values without one, into
    // the kit's first material.
    void ApplyDefaultMaterial();
    // Only while the kit is up; a value of 0 or less is refused with an error.
    void SetDefaultContactOffset(float value);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // Whether the second layer is cleared in the first layer's row. Layers
    // outside 0 to 31 are reported and answer false.
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;

    // The resolved default material; null without one.
    PhysicMaterial* GetDefaultMaterial() const { return m_CachedDefaultMaterial; }
    // Runtime type indices of the non-abstract collider classes.
    const dynamic_array<int32_t>& GetColliderTypeIndices() const { return m_ColliderTypeIndices; }

    // One step of the kit scene: the poses written back to the Transforms,
    // then the queued messages sent. A step not above 0 (or not a number),
    // or a call from a message of a step, is refused with a warning.
    void Simulate(float step);
    // Before the frame's fixed steps: interpolated bodies back at their
    // simulated poses.
    void RestoreSimulatedPoses();
    // Between steps: the shown poses of interpolated and extrapolated bodies.
    void InterpolateBodies();
    // "OnTransformChanged" for every collider class; the flag Rigidbody reads.
    void SetTransformMessagesEnabled(bool enabled);
    void InsertIntoDepthBucket(int32_t depth, ListNode<Rigidbody>& node);
    void AddInterpolatedBody(ListNode<RigidbodyInterpolationInfo>& node);
    bool IsInSimulation() const { return m_InSimulation; }
    PhysicsQuery& GetPhysicsQuery() { return m_Query; }

    // The messages queued during the step, sent after the write-back.
    void DispatchPhysicsMessages();
    void RemoveMarkedTriggerPairs();
    // A collider or body that leaves the simulation: its touching trigger
    // pairs go at the next removal, without "OnTriggerExit".
    void MarkTriggerPairsOfCollider(Collider& collider);
    void MarkTriggerPairsOfBody(Rigidbody& body);
    // Its game object started receiving "OnTriggerStay".
    void PromoteTriggerPairsOfCollider(Collider& collider);
    void PromoteTriggerPairsOfBody(Rigidbody& body);
    void SendTriggerMessage(Collider& trigger, Collider& other, const MessageId& message);
    // Both tables and their pending removals.
    void ClearTriggerPairs();
    size_t GetStayTriggerPairCount() const { return m_StayTriggerPairs.size(); }
    size_t GetPlainTriggerPairCount() const { return m_PlainTriggerPairs.size(); }

    // The kit's reports, delivered during the scene's fetch: only queued.
    void onConstraintBreak(physicskit::PxConstraintInfo* constraints, physicskit::PxU32 count) override;
    void onWake(physicskit::PxActor** actors, physicskit::PxU32 count) override;
    void onSleep(physicskit::PxActor** actors, physicskit::PxU32 count) override;
    void onContact(const physicskit::PxContactPairHeader& pairHeader, const physicskit::PxContactPair* pairs,
                   physicskit::PxU32 count) override;
    void onTrigger(physicskit::PxTriggerPair* pairs, physicskit::PxU32 count) override;

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    // Bit j of row i set: layers i and j collide. Always 32 rows.
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_EnablePCM;
    bool m_QueriesHitBackfaces;
    bool m_AutoSimulation;

    // Cleared while the step writes poses back.
    bool m_TransformMessageEnabled;
    bool m_InSimulation;
    double m_LastSimulationTime;
    float m_LastSimulationLength;

private:
    // status: the kit's 4 (touch found) or 16 (touch lost).
    struct TriggerEvent
    {
        int32_t status;
        Collider* trigger;
        Collider* other;
    };
    struct TriggerPair
    {
        bool marked;
        Collider* trigger;
        Collider* other;
    };
    // Trigger shape, other shape.
    typedef std::pair<physicskit::PxShape*, physicskit::PxShape*> TriggerPairKey;
    typedef std::map<TriggerPairKey, TriggerPair, std::less<TriggerPairKey>,
                     stl_allocator<std::pair<const TriggerPairKey, TriggerPair>, kMemPhysics>>
        TriggerPairTable;
    typedef dynamic_array<TriggerPairKey> TriggerPairKeys;
    template <class T> using PhysicsVector = std::vector<T, stl_allocator<T, kMemPhysics>>;

    void WriteBackPoses();
    void SendTriggerEvents();
    void SendTriggerStays();
    void SendCollisionEvents();
    void SendJointBreaks();
    // Marks the key's entry, queuing it for removal; false when absent or marked already.
    static bool MarkTriggerPair(TriggerPairTable& table, TriggerPairKeys& pending, const TriggerPairKey& key);
    template <class Match> void MarkTriggerPairsWhere(Match match);
    template <class Match> void PromoteTriggerPairsWhere(Match match);
    bool ReceivesTriggerStay(const Collider& collider) const;

    static bool IsKitUp();
    void SetDefaults();
    void ResetLayerCollisionMatrix();
    // Values from data: the kit-dependent rules and the repairs of bad input.
    void ApplyLoadedGravity(const Vector3f& gravity);
    void ApplyLoadedFloat(float& field, float value, float fallback, const char* name);
    void ApplyLoadedSolverCount(int32_t& field, int32_t value);
    void RepairLayerCollisionMatrix();

    PhysicMaterial* m_CachedDefaultMaterial;
    dynamic_array<int32_t> m_ColliderTypeIndices;
    PhysicsQuery m_Query;

    List<Rigidbody> m_DepthBuckets[kDepthBucketCount];
    List<RigidbodyInterpolationInfo> m_InterpolatedBodies;
    PhysicsVector<TriggerEvent> m_TriggerEvents;
    PhysicsVector<Collision> m_ContactEvents;
    PhysicsVector<int32_t> m_BrokenJoints;
    TriggerPairTable m_StayTriggerPairs;
    TriggerPairTable m_PlainTriggerPairs;
    TriggerPairKeys m_StayPendingRemovals;
    TriggerPairKeys m_PlainPendingRemovals;
};

// The manager in slot 9; null before the managers are loaded.
PhysicsManager* GetPhysicsManagerPtr();

template <class TransferFunction> void PhysicsManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (TransferFunction::IsReading())
    {
        Vector3f gravity = m_Gravity;
        float bounceThreshold = m_BounceThreshold;
        float sleepThreshold = m_SleepThreshold;
        float contactOffset = m_DefaultContactOffset;
        int32_t solverIterations = m_DefaultSolverIterations;
        int32_t velocityIterations = m_DefaultSolverVelocityIterations;

        transfer.Transfer(gravity, "m_Gravity");
        if (transfer.DidReadLastField())
            ApplyLoadedGravity(gravity);
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(bounceThreshold, "m_BounceThreshold");
        if (transfer.DidReadLastField())
            ApplyLoadedFloat(m_BounceThreshold, bounceThreshold, kDefaultBounceThreshold, "m_BounceThreshold");
        transfer.Transfer(sleepThreshold, "m_SleepThreshold");
        if (transfer.DidReadLastField() && IsKitUp())
            ApplyLoadedFloat(m_SleepThreshold, sleepThreshold, kDefaultSleepThreshold, "m_SleepThreshold");
        transfer.Transfer(contactOffset, "m_DefaultContactOffset");
        if (transfer.DidReadLastField())
            SetDefaultContactOffset(contactOffset);
        transfer.Transfer(solverIterations, "m_DefaultSolverIterations");
        if (transfer.DidReadLastField())
            ApplyLoadedSolverCount(m_DefaultSolverIterations, solverIterations);
        transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
        if (transfer.DidReadLastField())
            ApplyLoadedSolverCount(m_DefaultSolverVelocityIterations, velocityIterations);
        transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
        // Version 1 called the query setting after raycasts.
        if (transfer.IsVersion(1))
            transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
        else
            transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
        transfer.Transfer(m_EnablePCM, "m_EnablePCM");
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
        RepairLayerCollisionMatrix();
        transfer.Align();
        transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    }
    else
    {
        transfer.Transfer(m_Gravity, "m_Gravity");
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
        transfer.Transfer(m_SleepThreshold, "m_SleepThreshold");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_DefaultSolverIterations, "m_DefaultSolverIterations");
        transfer.Transfer(m_DefaultSolverVelocityIterations, "m_DefaultSolverVelocityIterations");
        transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
        transfer.Transfer(m_EnablePCM, "m_EnablePCM");
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
        transfer.Align();
        transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
    }
}
