/*
 * Creates, lists, edits and frees materials, and combines two surface values into one. PxPhysics
 * makes each material and registers it; the setters check a value, store it and raise the physics
 * object's material revision. A material's life follows its reference count: release drops the
 * user's reference once, and whoever drops the last one unregisters and deletes it.
 */
#include "Platform/PhysicsKit/PxMaterial.h"

#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxPhysics.h"

#include <algorithm>

namespace physicskit
{
// For 0.2 and 0.6 the average is 0.4, the minimum 0.2, the product 0.12 and the maximum 0.6.
PxReal PxCombineMode::Combine(Enum mode, PxReal a, PxReal b)
{
    switch (mode)
    {
    case eMIN:
        return std::min(a, b);
    case eMULTIPLY:
        return a * b;
    case eMAX:
        return std::max(a, b);
    // Covers eAVERAGE and also any value outside the enum, so there is a result for every input.
    default:
        return (a + b) * 0.5f;
    }
}

namespace
{
bool ValidFriction(PxReal value)
{
    return PxIsFinite(value) && value >= 0.0f;
}

// eN_VALUES is a count, not a mode, so it is refused along with numbers cast from outside the
// range.
bool ValidMode(PxCombineMode::Enum mode)
{
    return mode >= PxCombineMode::eAVERAGE && mode < PxCombineMode::eN_VALUES;
}
} // namespace

PxMaterial* PxPhysics::createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution)
{
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxPhysics::createMaterial: physics is released");
    // The finite test is needed for restitution because NaN compares false with both 0 and 1 and
    // would slip past the range checks.
    if (!ValidFriction(staticFriction) || !ValidFriction(dynamicFriction) || !PxIsFinite(restitution) ||
        restitution < 0.0f || restitution > 1.0f)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER,
                      "PxPhysics::createMaterial: friction must be finite and not negative, restitution in 0..1");
    // Counts live materials only, so deleting one makes room for another.
    if (m_materials.size() >= kMaxMaterials)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY,
                      "PxPhysics::createMaterial: the limit of %u materials is reached", kMaxMaterials);
    if (KitCore::CreationFails(PxCreationKind::eMATERIAL))
        return nullptr;
    PxMaterial* material = KitNew<PxMaterial>("PxMaterial");
    if (material == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createMaterial: out of memory");
    material->m_physics = this;
    material->m_staticFriction = staticFriction;
    material->m_dynamicFriction = dynamicFriction;
    material->m_restitution = restitution;
    m_materials.add(material);
    return material;
}

PxU32 PxPhysics::getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex) const
{
    if (buffer == nullptr)
        PX_KIT_REFUSE(0, PxErrorCode::eINVALID_PARAMETER, "PxPhysics::getMaterials: null buffer");
    PxU32 written = 0;
    // startIndex counts live materials, not registry slots. With three materials and a buffer of
    // 2, a start of 2 writes one pointer; a start of 3 or more writes none and returns 0.
    for (PxU32 i = startIndex; i < m_materials.size() && written < bufferSize; ++i)
        buffer[written++] = m_materials.at(i);
    return written;
}

void PxMaterial::release()
{
    // The flag stops the user from giving up a reference that a shape holds.
    if (m_userReleased)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxMaterial::release: the material is already released");
    m_userReleased = true;
    releaseReference();
}

void PxMaterial::releaseReference()
{
    if (--m_refCount != 0)
        return;
    // Ordered removal keeps getMaterials in creation order; a plain remove would move the newest
    // material into the gap.
    m_physics->m_materials.removeOrdered(this);
    KitDelete(this);
}

void PxMaterial::setStaticFriction(PxReal value)
{
    if (!ValidFriction(value))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setStaticFriction: invalid value");
    m_staticFriction = value;
    // The revision rises on every accepted call, even when the value is the same, and stays put on
    // a refused one.
    ++m_physics->m_materialRevision;
}

void PxMaterial::setDynamicFriction(PxReal value)
{
    if (!ValidFriction(value))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setDynamicFriction: invalid value");
    m_dynamicFriction = value;
    ++m_physics->m_materialRevision;
}

void PxMaterial::setRestitution(PxReal value)
{
    if (!PxIsFinite(value) || value < 0.0f || value > 1.0f)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setRestitution: the value must be in 0..1");
    m_restitution = value;
    ++m_physics->m_materialRevision;
}

void PxMaterial::setFrictionCombineMode(PxCombineMode::Enum mode)
{
    if (!ValidMode(mode))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setFrictionCombineMode: invalid mode");
    m_frictionCombine = mode;
    ++m_physics->m_materialRevision;
}

void PxMaterial::setRestitutionCombineMode(PxCombineMode::Enum mode)
{
    if (!ValidMode(mode))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxMaterial::setRestitutionCombineMode: invalid mode");
    m_restitutionCombine = mode;
    ++m_physics->m_materialRevision;
}
} // namespace physicskit
