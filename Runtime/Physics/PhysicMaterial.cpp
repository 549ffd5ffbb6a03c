/*
 * Holds the friction and bounce values of a material and copies them into a kit material. Reading
 * from data first repairs the values, then AfterLoad creates the kit material if needed and pushes
 * them. A changed public field therefore reaches the kit only when AfterLoad or ApplyToKitMaterial
 * runs again. The kit material is released in CleanupBeforeDestroy, not in the destructor.
 */
#include "Runtime/Physics/PhysicMaterial.h"

#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxPhysics.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsWorld.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

using namespace physicskit;

CORVA_IMPLEMENT_OBJECT_CLASS(PhysicMaterial, &PhysicMaterial::InitializeClass);
CORVA_IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

namespace
{
constexpr int32_t kDefaultCombine = 0;
constexpr float kDefaultFriction = 0.6f;
constexpr float kDefaultBounciness = 0.0f;

// Limits what the kit receives to 0 to 1 while the stored field keeps its own value: a bounciness
// of 1.5 stays 1.5 in the material and arrives as 1.
float KitRestitution(float bounciness)
{
    return std::clamp(bounciness, 0.0f, 1.0f);
}
} // namespace

void PhysicMaterial::InitializeClass()
{
    RegisterRenamedField("PhysicMaterial", "bouncyness", "bounciness");
}

PhysicMaterial::PhysicMaterial(MemLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), frictionCombine(kDefaultCombine), bounceCombine(kDefaultCombine),
      dynamicFriction(kDefaultFriction), staticFriction(kDefaultFriction), bounciness(kDefaultBounciness),
      m_KitMaterial(nullptr), m_InstanceOwner(0)
{
}

PhysicMaterial::~PhysicMaterial() {}

void PhysicMaterial::Reset()
{
    Super::Reset();
    frictionCombine = kDefaultCombine;
    bounceCombine = kDefaultCombine;
    dynamicFriction = kDefaultFriction;
    staticFriction = kDefaultFriction;
    bounciness = kDefaultBounciness;
}

void PhysicMaterial::SanitizeLoadedValues()
{
    // The three arrays are matched by index, so a new value needs its entry at the same place in
    // each.
    float* const values[] = {&dynamicFriction, &staticFriction, &bounciness};
    const float defaults[] = {kDefaultFriction, kDefaultFriction, kDefaultBounciness};
    const char* const names[] = {"dynamicFriction", "staticFriction", "bounciness"};
    for (int i = 0; i < 3; ++i)
    {
        if (std::isfinite(*values[i]))
            continue;
        LogReportFormat(kLogModeError, GetInstanceID(), "PhysicMaterial %s is not a finite number; using %g", names[i],
                        static_cast<double>(defaults[i]));
        *values[i] = defaults[i];
    }
    int32_t* const modes[] = {&frictionCombine, &bounceCombine};
    const char* const modeNames[] = {"frictionCombine", "bounceCombine"};
    for (int i = 0; i < 2; ++i)
    {
        // The range test keeps the later cast to the kit's enum within its numbering: 3 is kept, 4
        // or -1 becomes 0.
        if (*modes[i] >= 0 && *modes[i] < kCombineModeCount)
            continue;
        LogReportFormat(kLogModeError, GetInstanceID(), "PhysicMaterial %s %d is not a combine mode; using 0",
                        modeNames[i], *modes[i]);
        *modes[i] = kDefaultCombine;
    }
}

void PhysicMaterial::AfterLoad(int32_t mode)
{
    Super::AfterLoad(mode);
    PxPhysics* physics = GetPhysicsObject();
    if (physics == nullptr)
        return;
    // Running again reuses the existing kit material, so shapes that refer to it see the new
    // values.
    if (m_KitMaterial == nullptr)
    {
        m_KitMaterial = physics->createMaterial(staticFriction, dynamicFriction, KitRestitution(bounciness));
        if (m_KitMaterial == nullptr)
            LogReport(kLogModeError,
                      "Could not create Material. Maybe you have too many materials in your scene. Only 65535 are "
                      "allowed.",
                      GetInstanceID());
    }
    // Creation takes no combine modes, so they are set here even for a new material. After a
    // failed creation this call finds no target and does nothing.
    ApplyToKitMaterial();
    // Colliders without a material use the kit's first one, which mirrors
    // the project's default material.
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->m_DefaultMaterial.GetInstanceID() == GetInstanceID())
        ApplyToKitMaterial(GetKitDefaultMaterial());
}

void PhysicMaterial::CleanupBeforeDestroy()
{
    ReleaseKitMaterial();
    Super::CleanupBeforeDestroy();
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (m_KitMaterial == nullptr)
        return;
    // Clearing the pointer makes a second call do nothing and lets a later AfterLoad create a new
    // kit material.
    m_KitMaterial->release();
    m_KitMaterial = nullptr;
}

void PhysicMaterial::ApplyToKitMaterial(PxMaterial* target) const
{
    if (target == nullptr)
        target = m_KitMaterial;
    if (target == nullptr)
        return;
    target->setDynamicFriction(dynamicFriction);
    target->setStaticFriction(staticFriction);
    target->setRestitution(KitRestitution(bounciness));
    target->setFrictionCombineMode(static_cast<PxCombineMode::Enum>(frictionCombine));
    target->setRestitutionCombineMode(static_cast<PxCombineMode::Enum>(bounceCombine));
}

// The owner ID decides whether a copy is needed. For collider 42, a material with owner 0 is
// copied and the copy gets owner 42; passing that copy again for 42 returns it, while passing it
// for 43 makes another copy. The collider's ID must not be 0, since an ordinary material has owner
// 0 and would be returned uncopied. The result is null when creation fails.
PhysicMaterial* PhysicMaterial::GetInstanceFor(PhysicMaterial* shared, int32_t colliderInstanceID)
{
    if (shared != nullptr && shared->m_InstanceOwner == colliderInstanceID)
        return shared;
    PhysicMaterial* copy =
        static_cast<PhysicMaterial*>(CreateObjectFromType(GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    if (copy == nullptr)
        return nullptr;
    copy->Reset();
    if (shared != nullptr)
    {
        const core::string name = core::string(shared->GetName()) + " (Instance)";
        copy->SetName(name.c_str());
        copy->frictionCombine = shared->frictionCombine;
        copy->bounceCombine = shared->bounceCombine;
        copy->dynamicFriction = shared->dynamicFriction;
        copy->staticFriction = shared->staticFriction;
        copy->bounciness = shared->bounciness;
    }
    else
        copy->SetName("Default (Instance)");
    copy->m_InstanceOwner = colliderInstanceID;
    // Comes last because it builds the kit material from the fields copied above.
    copy->AfterLoad(0);
    return copy;
}
