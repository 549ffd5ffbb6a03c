/*
 * Holds the 2D physics settings, repairs them and copies them to where the solver reads them.
 * After a load, ApplyGravity writes to the manager's current world and ApplySolverSettings to the
 * global s2_solverSettings, turning degrees into radians. Setting up the class also has the
 * manager create its world and fills two player loop slots; cleaning it up destroys the world and
 * empties the slots. The layer matrix stays here and is read through GetIgnoreLayerCollision.
 * PurgeContactsWhenIdle is shared with the joints.
 */
#include "Runtime/Physics2D/Physics2DSettings.h"

#include "Runtime/Physics2D/Physics2DClamp.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Physics2D/Solver/s2SolverSettings.h"
#include "Runtime/Physics2D/Solver/s2World.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cmath>

namespace
{
constexpr float kDegreesToRadians = 0.017453292f;
constexpr float kMinTolerance = 1e-4f;
constexpr float kMaxTolerance = 1e6f;
// One bit per layer; a set bit means the two layers collide.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
constexpr int32_t kAfterLoadFromFileBit = 0x1;

const Vector2f kDefaultGravity(0.0f, -9.81f);
constexpr int32_t kDefaultVelocityIterations = 8;
constexpr int32_t kDefaultPositionIterations = 3;
constexpr float kDefaultVelocityThreshold = 1.0f;
constexpr float kDefaultMaxLinearCorrection = 0.2f;
constexpr float kDefaultMaxAngularCorrection = 8.0f;
constexpr float kDefaultMaxTranslationSpeed = 100.0f;
constexpr float kDefaultMaxRotationSpeed = 360.0f;
constexpr float kDefaultContactOffset = 0.01f;
constexpr float kDefaultBaumgarteScale = 0.2f;
constexpr float kDefaultBaumgarteTimeOfImpactScale = 0.75f;
constexpr float kDefaultTimeToSleep = 0.5f;
constexpr float kDefaultLinearSleepTolerance = 0.01f;
constexpr float kDefaultAngularSleepTolerance = 2.0f;

void RecreateWorldAfterSceneUnload(int)
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RecreateWorldIfEmpty();
}

void InitializePhysics2DSettingsClass()
{
    const char* className = Physics2DSettings::GetTypeStatic()->className;
    // In these calls the old name comes first, so data saved under m_DeleteStopsCallbacks is read
    // into m_ChangeStopsCallbacks.
    RegisterRenamedField(className, "m_DeleteStopsCallbacks", "m_ChangeStopsCallbacks");
    RegisterRenamedField(className, "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterRenamedField(className, "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterRenamedField(className, "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    EngineCallbacks::Get().sceneUnloaded.Register(&RecreateWorldAfterSceneUnload);
    // The manager must exist by now, or no world is made here. Zero gravity is a placeholder until
    // a settings object is loaded and its AfterLoad calls ApplyGravity.
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->CreateWorld(Vector2f(0.0f, 0.0f));
    PlayerLoopFunction* slots = GetPlayerLoopTable().slots;
    slots[kPhysics2DFixedUpdateSlot] = &Physics2DFixedUpdatePhase;
    slots[kPhysics2DInterpolateSlot] = &Physics2DInterpolatePhase;
}

void CleanupPhysics2DSettingsClass()
{
    EngineCallbacks::Get().sceneUnloaded.Unregister(&RecreateWorldAfterSceneUnload);
    PlayerLoopFunction* slots = GetPlayerLoopTable().slots;
    // Cleared only while it still holds this module's function, so one that something else has put
    // there since stays in place.
    if (slots[kPhysics2DFixedUpdateSlot] == &Physics2DFixedUpdatePhase)
        slots[kPhysics2DFixedUpdateSlot] = nullptr;
    if (slots[kPhysics2DInterpolateSlot] == &Physics2DInterpolatePhase)
        slots[kPhysics2DInterpolateSlot] = nullptr;
    // Only the world goes here; the manager itself is deleted by the module's cleanup hook.
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->DestroyWorld();
}

// Brings a setting into [0.0001, high]: 0 and negative values become 0.0001, infinity becomes
// high, and NaN becomes the setting's own default.
float Tolerance(float value, float fallback, float high = kMaxTolerance)
{
    return physics2d::ClampOrDefault(value, kMinTolerance, high, fallback);
}
} // namespace

CORVA_IMPLEMENT_OBJECT_CLASS(Physics2DSettings, &InitializePhysics2DSettingsClass, nullptr,
                             &CleanupPhysics2DSettingsClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(Physics2DSettings)

Physics2DSettings::Physics2DSettings(MemLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Gravity(kDefaultGravity), m_VelocityIterations(kDefaultVelocityIterations),
      m_PositionIterations(kDefaultPositionIterations), m_VelocityThreshold(kDefaultVelocityThreshold),
      m_MaxLinearCorrection(kDefaultMaxLinearCorrection), m_MaxAngularCorrection(kDefaultMaxAngularCorrection),
      m_MaxTranslationSpeed(kDefaultMaxTranslationSpeed), m_MaxRotationSpeed(kDefaultMaxRotationSpeed),
      m_DefaultContactOffset(kDefaultContactOffset), m_BaumgarteScale(kDefaultBaumgarteScale),
      m_BaumgarteTimeOfImpactScale(kDefaultBaumgarteTimeOfImpactScale), m_TimeToSleep(kDefaultTimeToSleep),
      m_LinearSleepTolerance(kDefaultLinearSleepTolerance), m_AngularSleepTolerance(kDefaultAngularSleepTolerance),
      m_QueriesHitTriggers(true), m_QueriesStartInColliders(true), m_ChangeStopsCallbacks(false),
      m_CallbacksOnDisable(true), m_AutoSimulation(true), m_LayerCollisionMatrix(kMemPhysics2D)
{
    // One mask per layer with every bit set, so all layers collide until other data is loaded.
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
}

Physics2DSettings::~Physics2DSettings() {}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = kDefaultGravity;
    m_VelocityIterations = kDefaultVelocityIterations;
    m_PositionIterations = kDefaultPositionIterations;
    m_VelocityThreshold = kDefaultVelocityThreshold;
    m_MaxLinearCorrection = kDefaultMaxLinearCorrection;
    m_MaxAngularCorrection = kDefaultMaxAngularCorrection;
    m_MaxTranslationSpeed = kDefaultMaxTranslationSpeed;
    m_MaxRotationSpeed = kDefaultMaxRotationSpeed;
    m_DefaultContactOffset = kDefaultContactOffset;
    m_BaumgarteScale = kDefaultBaumgarteScale;
    m_BaumgarteTimeOfImpactScale = kDefaultBaumgarteTimeOfImpactScale;
    m_TimeToSleep = kDefaultTimeToSleep;
    m_LinearSleepTolerance = kDefaultLinearSleepTolerance;
    m_AngularSleepTolerance = kDefaultAngularSleepTolerance;
    m_AutoSimulation = true;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_ChangeStopsCallbacks = false;
    m_CallbacksOnDisable = true;
    // Emptied first because resize fills only the entries it adds; without this the old masks
    // would survive the reset.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
    ApplySolverSettings();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // Gathered before the repairs below, which would erase the evidence. Only a NaN here or
    // non-finite gravity is reported; values merely out of range, infinite ones included, are
    // clamped without a message.
    const float tolerances[] = {m_VelocityThreshold,          m_MaxLinearCorrection, m_MaxAngularCorrection,
                                m_MaxTranslationSpeed,        m_MaxRotationSpeed,    m_BaumgarteScale,
                                m_BaumgarteTimeOfImpactScale, m_TimeToSleep,         m_LinearSleepTolerance,
                                m_AngularSleepTolerance,      m_DefaultContactOffset};
    bool corrupt = !std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y);
    for (float value : tolerances)
        corrupt |= std::isnan(value);
    if (corrupt)
        LogReport(kLogModeWarning, "Physics2DSettings data held invalid values; they were replaced by valid ones.",
                  GetInstanceID());

    // Any finite gravity is accepted, whatever its size or direction. One bad component zeroes
    // both, so (0, NaN) gives no gravity rather than the default.
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y))
        m_Gravity = Vector2f(0.0f, 0.0f);
    // At least one pass of each kind, since with none the solver would not correct anything.
    if (m_VelocityIterations < 1)
        m_VelocityIterations = 1;
    if (m_PositionIterations < 1)
        m_PositionIterations = 1;
    m_VelocityThreshold = Tolerance(m_VelocityThreshold, kDefaultVelocityThreshold);
    m_MaxLinearCorrection = Tolerance(m_MaxLinearCorrection, kDefaultMaxLinearCorrection);
    m_MaxAngularCorrection = Tolerance(m_MaxAngularCorrection, kDefaultMaxAngularCorrection);
    m_MaxTranslationSpeed = Tolerance(m_MaxTranslationSpeed, kDefaultMaxTranslationSpeed);
    m_MaxRotationSpeed = Tolerance(m_MaxRotationSpeed, kDefaultMaxRotationSpeed);
    m_BaumgarteScale = Tolerance(m_BaumgarteScale, kDefaultBaumgarteScale);
    m_BaumgarteTimeOfImpactScale = Tolerance(m_BaumgarteTimeOfImpactScale, kDefaultBaumgarteTimeOfImpactScale);
    m_TimeToSleep = Tolerance(m_TimeToSleep, kDefaultTimeToSleep);
    m_LinearSleepTolerance = Tolerance(m_LinearSleepTolerance, kDefaultLinearSleepTolerance);
    m_AngularSleepTolerance = Tolerance(m_AngularSleepTolerance, kDefaultAngularSleepTolerance);
    // Limited to 1 instead of the general maximum, because this length becomes the radius that the
    // solver adds around shapes.
    m_DefaultContactOffset = Tolerance(m_DefaultContactOffset, kDefaultContactOffset, 1.0f);
    RepairLayerCollisionMatrix();
}

void Physics2DSettings::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    // Not every loading path checks the objects it reads.
    if (mode & kAfterLoadFromFileBit)
        CheckConsistency();
    // Applied after the check, so that the solver gets the repaired values of a settings object
    // read from a file.
    ApplyGravity();
    ApplySolverSettings();
    // Outside play this removes the contacts formed under the previous settings.
    if (m_AutoSimulation && GetPhysicsManager2D() != nullptr)
        PurgeContactsWhenIdle();
}

// Brings the matrix to exactly kLayerCount entries. The two accessors below depend on that: they
// compare layer numbers with kLayerCount, not with the array's size.
void Physics2DSettings::RepairLayerCollisionMatrix()
{
    const size_t count = m_LayerCollisionMatrix.size();
    if (count == static_cast<size_t>(kLayerCount))
        return;
    LogReportFormat(kLogModeWarning, GetInstanceID(),
                    "The 2D layer collision matrix holds %u entries instead of %d; missing layers collide with "
                    "every layer, extra entries are ignored.",
                    static_cast<unsigned>(count), kLayerCount);
    // Entries already read keep their masks; resize only cuts off the surplus or appends masks
    // with all bits set.
    m_LayerCollisionMatrix.resize(kLayerCount, kAllLayers);
}

bool Physics2DSettings::GetIgnoreLayerCollision(int32_t layerA, int32_t layerB) const
{
    // A bad layer number is logged and answered with false, meaning the pair is not ignored.
    if (layerA < 0 || layerA >= kLayerCount || layerB < 0 || layerB >= kLayerCount)
    {
        LogReportFormat(kLogModeError, 0, "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d",
                        kLayerCount - 1);
        return false;
    }
    // The mask stores who collides, so the answer is its inverse. With 0xFFFFFFFE as layer 3's
    // mask, asking for (3, 0) finds bit 0 clear and returns true. Only layerA's mask is read.
    return (m_LayerCollisionMatrix[layerA] & (1u << layerB)) == 0;
}

// Writes this layer's mask alone. For the same answer in both argument orders, the other layers'
// masks must hold the matching bits. A layer out of range is ignored without a message.
void Physics2DSettings::SetLayerCollisionMask(int32_t layer, uint32_t mask)
{
    if (layer >= 0 && layer < kLayerCount)
        m_LayerCollisionMatrix[layer] = mask;
}

// The target is global, so the last settings object applied wins for all solver code.
void Physics2DSettings::ApplySolverSettings() const
{
    s2SolverSettings& settings = s2_solverSettings;
    // Shapes take this radius when they are built: EdgeCollider2D adds it in CreateShapes, so an
    // existing chain keeps the earlier value until its fixtures are recreated.
    settings.polygonRadius = m_DefaultContactOffset;
    settings.velocityThreshold = m_VelocityThreshold;
    settings.maxLinearCorrection = m_MaxLinearCorrection;
    // The default of 8 degrees becomes about 0.14 radians.
    settings.maxAngularCorrection = m_MaxAngularCorrection * kDegreesToRadians;
    settings.maxTranslation = m_MaxTranslationSpeed;
    // The squares are stored beside their limits and must change with them: a speed of 100 goes
    // with 10000 here.
    settings.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    settings.maxRotation = m_MaxRotationSpeed * kDegreesToRadians;
    // Squared from the radian value just written, not from the setting in degrees: 360 becomes
    // about 6.283, and its square about 39.48.
    settings.maxRotationSquared = settings.maxRotation * settings.maxRotation;
    settings.baumgarte = m_BaumgarteScale;
    settings.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    settings.timeToSleep = m_TimeToSleep;
    settings.linearSleepTolerance = m_LinearSleepTolerance;
    settings.angularSleepTolerance = m_AngularSleepTolerance * kDegreesToRadians;
}

void Physics2DSettings::ApplyGravity() const
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    s2World* world = manager != nullptr ? manager->GetWorld() : nullptr;
    if (world == nullptr)
        return;
    world->m_gravity = s2Vec2(m_Gravity.x, m_Gravity.y);
    // With no gravity there is no new force for resting bodies to answer to, so sleeping ones are
    // left asleep.
    if (m_Gravity.x == 0.0f && m_Gravity.y == 0.0f)
        return;
    // A sleeping body would hang where it is despite the new gravity. Only dynamic bodies with a
    // gravity scale other than 0 feel it, so the rest are not woken.
    for (s2Body* body = world->GetBodyList(); body != nullptr; body = body->GetNext())
        if (body->GetType() == s2_dynamicBody && body->m_gravityScale != 0.0f)
            body->SetAwake(true);
}

Physics2DSettings* GetPhysics2DSettingsPtr()
{
    return GetGameManagerOfType<Physics2DSettings>(kManagerPhysics2DSettings);
}

// Drops all the world's contacts, but only outside play and with automatic simulation on;
// otherwise it does nothing. It does not test whether the world is locked, so callers must not
// come here during a step; Joint2D::DestroyJoint checks that first.
void PurgeContactsWhenIdle()
{
    if (IsGamePlaying())
        return;
    Physics2DSettings* settings = GetPhysics2DSettingsPtr();
    PhysicsManager2D* manager = GetPhysicsManager2D();
    // Settings, manager and world can each be absent, for example while the module starts up or
    // shuts down.
    if (settings == nullptr || !settings->GetAutoSimulation() || manager == nullptr || manager->GetWorld() == nullptr)
        return;
    manager->GetWorld()->m_contactManager.DestroyAllContacts();
}
