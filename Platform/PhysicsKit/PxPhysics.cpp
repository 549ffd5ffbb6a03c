/*
 * Keeps the single physics object and controls its life from creation to teardown. The object is
 * built in static storage, and its live flag, not the pointer, tells whether it can be used.
 * Creating it comes first, then registering height fields if they are wanted; the query context
 * appears on first request. Release refuses while anything is still in use, then frees the
 * remaining objects from users down to the things they use.
 */
#include "Platform/PhysicsKit/PxPhysics.h"

#include "Platform/PhysicsKit/KitQueries.h"
#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxFixedJoint.h"
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxShape.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"

#include <new>

namespace physicskit
{
namespace
{
// In static storage, so that a release twice finds a released object.
alignas(PxPhysics) unsigned char g_PhysicsStorage[sizeof(PxPhysics)];
// Stays set after release; PxGetPhysics looks at m_live as well.
PxPhysics* g_Physics = nullptr;
} // namespace

PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                               bool trackOutstandingAllocations)
{
    (void)trackOutstandingAllocations;
    if (version != PX_PHYSICS_VERSION)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxCreateBasePhysics: version mismatch");
    if (PxGetFoundation() != &foundation)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER,
                      "PxCreateBasePhysics: the foundation is not the live one");
    if (!scale.isValid())
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxCreateBasePhysics: invalid tolerance scale");
    // A released object does not count, so physics can be created again in the same storage.
    if (PxGetPhysics() != nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxCreateBasePhysics: a physics object already exists");
    if (KitCore::CreationFails(PxCreationKind::ePHYSICS))
        return nullptr;
    PxPhysics* physics = new (g_PhysicsStorage) PxPhysics();
    physics->m_foundation = &foundation;
    physics->m_scale = scale;
    physics->m_live = true;
    g_Physics = physics;
    return physics;
}

PxPhysics* PxGetPhysics()
{
    return g_Physics != nullptr && g_Physics->m_live ? g_Physics : nullptr;
}

void PxRegisterHeightFields(PxPhysics& physics)
{
    if (!physics.m_live)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxRegisterHeightFields: physics is released");
    physics.m_heightFields = true;
}

KitQueryContext* PxPhysics::queryContext()
{
    // A failed allocation leaves the pointer null, so the next call tries again. The live check
    // keeps a released object from making a context that nothing would free.
    if (m_queryContext == nullptr && m_live)
        m_queryContext = KitNew<KitQueryContext>("KitQueryContext");
    return m_queryContext;
}

void PxPhysics::release()
{
    if (!m_live)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxPhysics::release: the physics object is already released");
    if (m_extensions)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxPhysics::release: the extensions must be closed first");
    // Every scene is checked before the first one is released, so a refusal leaves everything as
    // it was.
    for (PxU32 i = 0; i < m_scenes.size(); ++i)
        if (m_scenes[i]->isSimulating())
            PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxPhysics::release: a scene is simulating");
    // What the user left behind goes with it.
    while (!m_scenes.empty())
        m_scenes.back()->release();
    while (!m_joints.empty())
        m_joints.back()->destroy();
    while (!m_actors.empty())
        m_actors.back()->release();
    // Shapes go before materials and meshes because they hold references to them; the other order
    // would leave shapes pointing at deleted objects.
    while (!m_shapes.empty())
    {
        PxShape* shape = m_shapes.back();
        // Forcing the count to 1 makes the next drop the last one, however many references are
        // still out. The loops below do the same, and each relies on the object leaving its
        // registry to come to an end.
        shape->m_refCount = 1;
        shape->releaseReference();
    }
    while (!m_materials.empty())
    {
        // Materials are removed by leaving holes, and back() compacts first, so it returns a live
        // material and not a null slot.
        PxMaterial* material = m_materials.back();
        material->m_refCount = 1;
        material->releaseReference();
    }
    // Shapes held the last references of meshes the user released.
    while (!m_triangleMeshes.empty())
    {
        PxTriangleMesh* mesh = m_triangleMeshes.back();
        mesh->m_refCount = 1;
        mesh->releaseReference();
    }
    while (!m_convexMeshes.empty())
    {
        PxConvexMesh* mesh = m_convexMeshes.back();
        mesh->m_refCount = 1;
        mesh->releaseReference();
    }
    while (!m_heightFieldObjects.empty())
    {
        PxHeightField* field = m_heightFieldObjects.back();
        field->m_refCount = 1;
        field->releaseReference();
    }
    // Freed here because the pointer is a plain one that the destructor would not delete.
    KitDelete(m_queryContext);
    m_queryContext = nullptr;
    m_live = false;
    m_heightFields = false;
    this->~PxPhysics();
    // Readable again for a late second release.
    new (this) PxPhysics();
}
} // namespace physicskit
