#pragma once

#include "Platform/PhysicsKit/PxSimulationEventCallback.h"
#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Vector3f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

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

    // The kit's reports, delivered during the scene's fetch. The scene's
    // filter asks for no reports yet, so there are none to take.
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
