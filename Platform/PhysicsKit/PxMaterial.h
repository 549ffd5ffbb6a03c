/*
 * Declares the material that shapes share and the rule for mixing two of them. Values are read
 * directly but changed only through setters, which check them and record the change in the owning
 * PxPhysics. Lifetime is by reference count, with construction, destruction and counting kept
 * private to the class and its friends.
 */
#pragma once

#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxTransform.h"

// Friction and restitution of shapes. Two materials in contact combine by
// the higher-numbered of their two modes.
namespace physicskit
{
class PxPhysics;
template <typename> class KitRegistry;

struct PxCombineMode
{
    // The order carries meaning, since the higher number wins between two materials: eMIN against
    // eMULTIPLY gives eMULTIPLY. Renumbering would change contact results.
    enum Enum : PxI32
    {
        eAVERAGE = 0,
        eMIN = 1,
        eMULTIPLY = 2,
        eMAX = 3,
        eN_VALUES = 4
    };
    static PxReal Combine(Enum mode, PxReal a, PxReal b);
};

class PxMaterial
{
public:
    // Drops the user's reference; shapes that use the material keep it alive.
    void release();

    void setStaticFriction(PxReal value);
    PxReal getStaticFriction() const { return m_staticFriction; }
    void setDynamicFriction(PxReal value);
    PxReal getDynamicFriction() const { return m_dynamicFriction; }
    // 0 to 1.
    void setRestitution(PxReal value);
    PxReal getRestitution() const { return m_restitution; }
    void setFrictionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getFrictionCombineMode() const { return m_frictionCombine; }
    void setRestitutionCombineMode(PxCombineMode::Enum mode);
    PxCombineMode::Enum getRestitutionCombineMode() const { return m_restitutionCombine; }

    PxU32 getReferenceCount() const { return m_refCount; }

    void* userData = nullptr;

private:
    friend class PxPhysics;
    friend class PxShape;
    friend class KitActorPair;
    PX_KIT_ALLOCATED;
    template <typename> friend class KitRegistry;
    PxMaterial() = default;
    ~PxMaterial() = default;
    void acquire() { ++m_refCount; }
    void releaseReference();

    // The creating physics object, set right after construction; the setters and the final release
    // go through it.
    PxPhysics* m_physics = nullptr;
    PxReal m_staticFriction = 0.0f;
    PxReal m_dynamicFriction = 0.0f;
    PxReal m_restitution = 0.0f;
    PxCombineMode::Enum m_frictionCombine = PxCombineMode::eAVERAGE;
    PxCombineMode::Enum m_restitutionCombine = PxCombineMode::eAVERAGE;
    // Starts at 1 for the user's own reference.
    PxU32 m_refCount = 1;
    // The slot in the registry, written by KitRegistry when it adds or compacts.
    PxU32 m_registryIndex = 0;
    bool m_userReleased = false;
};
} // namespace physicskit
