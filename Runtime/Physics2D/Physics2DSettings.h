#pragma once

#include "Runtime/Core/Containers/DynamicArray.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Math/Vector2f.h"
#include "Runtime/Core/PPtr.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Serialization/TransferObject.h"

#include <cstdint>

// The project's 2D physics configuration: gravity, solver iterations and
// tolerances, query and callback options and the layer collision matrix.
// Loaded values take effect in AfterLoad.
class Physics2DSettings : public GlobalGameManager
{
    CORVA_DECLARE_OBJECT_CLASS(Physics2DSettings, GlobalGameManager)

public:
    static constexpr int32_t kLayerCount = 32;

    Physics2DSettings(MemLabel label, ObjectCreationMode mode);
    ~Physics2DSettings() override;

    // Gravity, solver settings, then the idle contact purge.
    void AfterLoad(int32_t mode) override;
    // Iterations at least 1, tolerances inside their ranges, a NaN field its
    // default and a non-finite gravity zero.
    void CheckConsistency() override;
    void Reset() override;

    CORVA_DECLARE_OBJECT_SERIALIZE()

public:
    // True when the two layers ignore each other; out-of-range layers are
    // reported and count as colliding.
    bool GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const;
    // Writes the tolerances into the solver's settings block (angles in
    // radians, the two speed limits with their squares).
    void ApplySolverSettings() const;
    // The world takes the gravity; any gravity but (0, 0) wakes the dynamic
    // bodies it acts on.
    void ApplyGravity() const;

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity) { m_Gravity = gravity; }
    const PPtr<PhysicsMaterial2D>& GetDefaultMaterial() const { return m_DefaultMaterial; }
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    void SetVelocityIterations(int32_t count) { m_VelocityIterations = count; }
    void SetPositionIterations(int32_t count) { m_PositionIterations = count; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool on) { m_AutoSimulation = on; }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    bool GetChangeStopsCallbacks() const { return m_ChangeStopsCallbacks; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    // Always kLayerCount entries.
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }
    void SetLayerCollisionMask(int32_t layer, uint32_t mask);

private:
    // A stored matrix of another length: missing entries collide with every
    // layer, extra ones are dropped; reported once.
    void RepairLayerCollisionMatrix();

    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity;
    int32_t m_VelocityIterations;
    int32_t m_PositionIterations;
    float m_VelocityThreshold;
    float m_MaxLinearCorrection;
    // Degrees.
    float m_MaxAngularCorrection;
    float m_MaxTranslationSpeed;
    // Degrees.
    float m_MaxRotationSpeed;
    float m_DefaultContactOffset;
    float m_BaumgarteScale;
    float m_BaumgarteTimeOfImpactScale;
    float m_TimeToSleep;
    float m_LinearSleepTolerance;
    // Degrees.
    float m_AngularSleepTolerance;
    bool m_QueriesHitTriggers;
    bool m_QueriesStartInColliders;
    bool m_ChangeStopsCallbacks;
    bool m_CallbacksOnDisable;
    bool m_AutoSimulation;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

template <class TransferFunction> void Physics2DSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    TRANSFER(m_Gravity);
    TRANSFER(m_DefaultMaterial);
    TRANSFER(m_VelocityIterations);
    TRANSFER(m_PositionIterations);
    TRANSFER(m_VelocityThreshold);
    TRANSFER(m_MaxLinearCorrection);
    TRANSFER(m_MaxAngularCorrection);
    TRANSFER(m_MaxTranslationSpeed);
    TRANSFER(m_MaxRotationSpeed);
    TRANSFER(m_BaumgarteScale);
    TRANSFER(m_BaumgarteTimeOfImpactScale);
    TRANSFER(m_TimeToSleep);
    TRANSFER(m_LinearSleepTolerance);
    TRANSFER(m_AngularSleepTolerance);
    TRANSFER(m_DefaultContactOffset);
    TRANSFER(m_AutoSimulation);
    TRANSFER(m_QueriesHitTriggers);
    TRANSFER(m_QueriesStartInColliders);
    TRANSFER(m_ChangeStopsCallbacks);
    TRANSFER(m_CallbacksOnDisable);
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix", kHideInEditorMask);
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
        RepairLayerCollisionMatrix();
}

// The manager in its slot; null before the managers are loaded.
Physics2DSettings* GetPhysics2DSettingsPtr();

// While the game world is not running, with automatic simulation on:
// destroys every contact of the world. Nothing while the game runs.
void PurgeContactsWhenIdle();
