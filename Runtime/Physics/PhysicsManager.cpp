/*
 * Stores the project's physics settings, repairs values read from data and hands some of them to
 * the kit. Loading fills the fields first; AfterLoad then pushes gravity and the bounce threshold
 * into the scene and the default material into the kit's first material. The constructor registers
 * the manager for the scene's event reports and CleanupBeforeDestroy withdraws it. Several steps
 * depend on IsKitUp and leave things as they are while there is no physics object.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

using namespace physicskit;

CORVA_IMPLEMENT_OBJECT_CLASS(PhysicsManager, &PhysicsManager::InitializeClass, nullptr, &PhysicsManager::CleanupClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

namespace
{
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
constexpr int32_t kDefaultSolverIterations = 6;
constexpr int32_t kDefaultSolverVelocityIterations = 1;
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// What ApplyDefaultMaterial writes without a default material.
constexpr float kFallbackFriction = 0.6f;
constexpr float kFallbackRestitution = 0.0f;
} // namespace

PhysicsManager::PhysicsManager(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(label), m_CachedDefaultMaterial(nullptr),
      m_ColliderTypeIndices(label), m_StayPendingRemovals(kMemPhysics), m_PlainPendingRemovals(kMemPhysics)
{
    SetDefaults();
    m_TransformMessageEnabled = true;
    m_InSimulation = false;
    m_LastSimulationTime = 0.0;
    m_LastSimulationLength = 0.0f;
    // Without the kit the manager still has valid settings, but no event registration and an empty
    // list of collider types.
    if (!IsKitUp())
        return;
    ApplyDefaultMaterial();
    // The newest manager takes over the scene's reports from whichever held them before.
    if (PxScene* scene = GetPhysicsScene())
    {
        scene->setSimulationEventCallback(nullptr);
        scene->setSimulationEventCallback(this);
    }
    dynamic_array<const TypeRecord*> colliders(kMemTempAlloc);
    GetTypeRegistry().FindAllDerivedTypes(&TypeRecords::Collider, colliders, 1);
    for (const TypeRecord* type : colliders)
        m_ColliderTypeIndices.push_back(static_cast<int32_t>(type->runtimeTypeIndex));
}

PhysicsManager::~PhysicsManager() {}

bool PhysicsManager::IsKitUp()
{
    return GetPhysicsObject() != nullptr;
}

// Changes fields only. The callers bring the kit's default material up to date themselves, and
// gravity and the bounce threshold reach the scene with the next AfterLoad.
void PhysicsManager::SetDefaults()
{
    m_Gravity = kDefaultGravity;
    m_SleepThreshold = kDefaultSleepThreshold;
    m_DefaultContactOffset = kDefaultContactOffset;
    m_BounceThreshold = kDefaultBounceThreshold;
    m_QueriesHitTriggers = true;
    m_EnableAdaptiveForce = false;
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    m_DefaultSolverIterations = kDefaultSolverIterations;
    m_DefaultSolverVelocityIterations = kDefaultSolverVelocityIterations;
    ResetLayerCollisionMatrix();
    m_EnablePCM = true;
    m_QueriesHitBackfaces = false;
    m_AutoSimulation = true;
}

void PhysicsManager::ResetLayerCollisionMatrix()
{
    // Emptied first because resizing fills only the rows it adds; existing rows would keep their
    // cleared bits.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
}

void PhysicsManager::Reset()
{
    Super::Reset();
    if (!IsKitUp())
        return;
    SetDefaults();
    m_InSimulation = false;
    m_LastSimulationTime = 0.0;
    m_LastSimulationLength = 0.0f;
    ApplyDefaultMaterial();
    // Drops the touching pairs without sending exit messages.
    ClearTriggerPairs();
}

void PhysicsManager::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    PxScene* scene = GetPhysicsScene();
    if (!IsKitUp() || scene == nullptr)
        return;
    scene->setGravity(PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
    scene->setBounceThresholdVelocity(m_BounceThreshold);
    // The kit's first material is shared, so only the manager in the slot may write it.
    if (GetPhysicsManagerPtr() == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::CleanupBeforeDestroy()
{
    m_InterpolatedBodies.clear();
    for (List<Rigidbody>& bucket : m_DepthBuckets)
        bucket.clear();
    // The pending collider messages do not belong to one instance; a manager outside the slot must
    // leave them alone.
    if (GetPhysicsManagerPtr() == this)
        GetPendingColliderMessages().clear();
    if (PxScene* scene = GetPhysicsScene())
        if (scene->getSimulationEventCallback() == this)
            scene->setSimulationEventCallback(nullptr);
    Super::CleanupBeforeDestroy();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // The cached pointer is refreshed only here, even when there is no kit material to write, so a
    // changed m_DefaultMaterial shows in GetDefaultMaterial after this call.
    m_CachedDefaultMaterial = m_DefaultMaterial.Resolve();
    PxMaterial* kitMaterial = GetKitDefaultMaterial();
    if (kitMaterial == nullptr)
        return;
    if (m_CachedDefaultMaterial != nullptr)
    {
        m_CachedDefaultMaterial->ApplyToKitMaterial(kitMaterial);
        return;
    }
    kitMaterial->setDynamicFriction(kFallbackFriction);
    kitMaterial->setStaticFriction(kFallbackFriction);
    kitMaterial->setRestitution(kFallbackRestitution);
}

void PhysicsManager::SetDefaultContactOffset(float value)
{
    if (!IsKitUp())
        return;
    // Written so that a NaN is refused too.
    if (!(value > 0.0f) || !std::isfinite(value))
    {
        LogReport(kLogModeError, "The default contact offset must be greater than zero", GetInstanceID());
        return;
    }
    m_DefaultContactOffset = value;
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    // The check guards both the row index and the shift, which is undefined for 32 or more.
    if (layer1 < 0 || layer1 >= kLayerCount || layer2 < 0 || layer2 >= kLayerCount)
    {
        LogReportFormat(kLogModeError, 0, "layer numbers must be between 0 and %d", kLayerCount - 1);
        return false;
    }
    // For layers 8 and 3 this tests bit 3 (value 8) of row 8; a cleared bit means the pair is
    // ignored. Row 3 is not consulted.
    return (m_LayerCollisionMatrix[static_cast<size_t>(layer1)] & (1u << layer2)) == 0;
}

// One bad component discards the whole vector: (0, NaN, 3) becomes (0, -9.81, 0), not a mix of
// loaded and default parts.
void PhysicsManager::ApplyLoadedGravity(const Vector3f& gravity)
{
    if (std::isfinite(gravity.x) && std::isfinite(gravity.y) && std::isfinite(gravity.z))
    {
        m_Gravity = gravity;
        return;
    }
    LogReport(kLogModeError, "PhysicsManager m_Gravity is not a finite vector; using (0, -9.81, 0)", GetInstanceID());
    m_Gravity = kDefaultGravity;
}

void PhysicsManager::ApplyLoadedFloat(float& field, float value, float fallback, const char* name)
{
    if (std::isfinite(value))
    {
        field = value;
        return;
    }
    LogReportFormat(kLogModeError, GetInstanceID(), "PhysicsManager %s is not a finite number; using %g", name,
                    static_cast<double>(fallback));
    field = fallback;
}

void PhysicsManager::ApplyLoadedSolverCount(int32_t& field, int32_t value)
{
    if (!IsKitUp())
        return;
    // Brings the count into 1 to 255: 0 becomes 1 and 300 becomes 255. While the kit is down the
    // field keeps its previous value.
    field = std::clamp(value, kMinSolverIterations, kMaxSolverIterations);
}

void PhysicsManager::RepairLayerCollisionMatrix()
{
    const size_t rows = m_LayerCollisionMatrix.size();
    if (rows == static_cast<size_t>(kLayerCount))
        return;
    LogReportFormat(kLogModeError, GetInstanceID(),
                    "PhysicsManager m_LayerCollisionMatrix has %zu rows instead of %d; missing rows collide with "
                    "every layer",
                    rows, kLayerCount);
    // Rows that were read are kept. With 30 rows, rows 30 and 31 are added with all bits set; with
    // 40, the last 8 are cut off. GetIgnoreLayerCollision relies on the 32 rows when it indexes.
    m_LayerCollisionMatrix.resize(static_cast<size_t>(kLayerCount), kAllLayers);
}

// The callback interface needs both methods, but wake and sleep reports have no effect here.
void PhysicsManager::onWake(PxActor**, PxU32) {}
void PhysicsManager::onSleep(PxActor**, PxU32) {}

PhysicsManager* GetPhysicsManagerPtr()
{
    return GetGameManagerOfType<PhysicsManager>(kManagerPhysicsManager);
}
