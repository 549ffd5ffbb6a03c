#pragma once

#include "Platform/PhysicsKit/KitCore.h"
#include "Platform/PhysicsKit/PxFoundation.h"

// The physics object: the factory of scenes, actors, shapes and materials,
// and the owner of everything they leave behind.
namespace physicskit
{
class PxGeometry;
class PxMaterial;
class PxRigidActor;
class PxRigidDynamic;
class PxRigidStatic;
class PxScene;
class PxSceneDesc;
class PxShape;
class PxJoint;
class PxVisualDebuggerConnectionManager;
class PxInputStream;
class PxTriangleMesh;
class PxConvexMesh;
class KitQueryContext;
class PxHeightField;
struct PxHeightFieldDesc;

struct PxTolerancesScale
{
    PxReal length = 1.0f;
    PxReal mass = 1000.0f;
    PxReal speed = 10.0f;

    bool isValid() const { return length > 0.0f && mass > 0.0f && speed > 0.0f; }
};

struct PxShapeFlag
{
    enum Enum : PxU8
    {
        eSIMULATION_SHAPE = 1 << 0,
        eSCENE_QUERY_SHAPE = 1 << 1,
        eTRIGGER_SHAPE = 1 << 2,
        eVISUALIZATION = 1 << 3
    };
};
using PxShapeFlags = PxU8;

// Objects kept in creation order, each knowing its place: removal is O(1)
// by moving the last one into the gap, or, where the order must stay,
// by leaving a hole that later compaction fills.
template <typename T> class KitRegistry
{
public:
    void add(T* object)
    {
        object->m_registryIndex = static_cast<PxU32>(m_items.size());
        m_items.push_back(object);
    }
    void remove(T* object)
    {
        const PxU32 index = object->m_registryIndex;
        m_items[index] = m_items.back();
        m_items[index]->m_registryIndex = index;
        m_items.pop_back();
    }
    void removeOrdered(T* object)
    {
        m_items[object->m_registryIndex] = nullptr;
        ++m_holes;
        if (m_holes * 2 > m_items.size())
            compact();
    }
    PxU32 size() const { return static_cast<PxU32>(m_items.size() - m_holes); }
    bool empty() const { return size() == 0; }
    // The i-th live object in creation order.
    T* at(PxU32 i) const
    {
        if (m_holes == 0)
            return m_items[i];
        for (T* item : m_items)
            if (item != nullptr && i-- == 0)
                return item;
        return nullptr;
    }
    T* operator[](PxU32 i) const { return at(i); }
    T* back()
    {
        compact();
        return m_items.back();
    }

private:
    void compact()
    {
        size_t kept = 0;
        for (T* item : m_items)
        {
            if (item == nullptr)
                continue;
            item->m_registryIndex = static_cast<PxU32>(kept);
            m_items[kept++] = item;
        }
        m_items.resize(kept);
        m_holes = 0;
    }

    KitVector<T*> m_items;
    size_t m_holes = 0;
};

class PxPhysics
{
public:
    // At most this many live materials; the next creation gives null.
    static constexpr PxU32 kMaxMaterials = 65535;

    // Releases the scenes, actors, shapes, materials and joints still alive;
    // refused while the extensions are open or a scene is simulating.
    void release();

    PxScene* createScene(const PxSceneDesc& desc);
    PxRigidStatic* createRigidStatic(const PxTransform& pose);
    PxRigidDynamic* createRigidDynamic(const PxTransform& pose);
    // A shape of its own for one actor at a time, with one material.
    PxShape* createShape(const PxGeometry& geometry, PxMaterial& material,
                         PxShapeFlags flags = PxShapeFlag::eVISUALIZATION | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                              PxShapeFlag::eSIMULATION_SHAPE);
    // The live shape count.
    PxU32 getNbShapes() const { return m_shapes.size(); }

    PxMaterial* createMaterial(PxReal staticFriction, PxReal dynamicFriction, PxReal restitution);
    PxU32 getNbMaterials() const { return m_materials.size(); }
    // Materials in creation order: index 0 is the first one created.
    PxU32 getMaterials(PxMaterial** buffer, PxU32 bufferSize, PxU32 startIndex = 0) const;

    // Meshes from cooked bytes; null with a report when the bytes are not a
    // well-formed cooked mesh.
    PxTriangleMesh* createTriangleMesh(PxInputStream& stream);
    PxConvexMesh* createConvexMesh(PxInputStream& stream);
    // Needs PxRegisterHeightFields.
    PxHeightField* createHeightField(const PxHeightFieldDesc& desc);
    PxU32 getNbHeightFields() const { return m_heightFieldObjects.size(); }
    PxU32 getNbTriangleMeshes() const { return m_triangleMeshes.size(); }
    PxU32 getNbConvexMeshes() const { return m_convexMeshes.size(); }

    PxU32 getNbScenes() const { return m_scenes.size(); }
    const PxTolerancesScale& getTolerancesScale() const { return m_scale; }
    PxFoundation& getFoundation() const { return *m_foundation; }
    // This kit has no visual debugger.
    PxVisualDebuggerConnectionManager* getPvdConnectionManager() const { return nullptr; }

    // Bullet's algorithms for sweeps and overlaps, made on first use.
    KitQueryContext* queryContext();

    bool heightFieldsRegistered() const { return m_heightFields; }
    bool extensionsOpen() const { return m_extensions; }

private:
    friend PxPhysics* PxCreateBasePhysics(PxU32, PxFoundation&, const PxTolerancesScale&, bool);
    friend void PxRegisterHeightFields(PxPhysics&);
    friend PxPhysics* PxGetPhysics();
    friend bool PxInitExtensions(PxPhysics&);
    friend void PxCloseExtensions();
    friend class PxScene;
    friend class PxRigidActor;
    friend class PxShape;
    friend class PxMaterial;
    friend class PxJoint;
    friend class KitActorPair;
    friend class PxTriangleMesh;
    friend class PxConvexMesh;
    friend class PxHeightField;
    PxPhysics() = default;

    PxFoundation* m_foundation = nullptr;
    PxTolerancesScale m_scale;
    KitRegistry<PxScene> m_scenes;
    KitRegistry<PxRigidActor> m_actors;
    KitRegistry<PxShape> m_shapes;
    KitRegistry<PxMaterial> m_materials;
    KitRegistry<PxJoint> m_joints;
    KitRegistry<PxTriangleMesh> m_triangleMeshes;
    KitRegistry<PxConvexMesh> m_convexMeshes;
    KitRegistry<PxHeightField> m_heightFieldObjects;
    KitQueryContext* m_queryContext = nullptr;
    // Changes whenever a material's values do.
    PxU32 m_materialRevision = 0;
    bool m_live = false;
    bool m_heightFields = false;
    bool m_extensions = false;
};

// One physics object per foundation; null with a report on a version
// mismatch, a second physics object or a released foundation.
PxPhysics* PxCreateBasePhysics(PxU32 version, PxFoundation& foundation, const PxTolerancesScale& scale,
                               bool trackOutstandingAllocations = false);
// The live physics object, or null.
PxPhysics* PxGetPhysics();
// Enables height-field geometry on the physics object.
void PxRegisterHeightFields(PxPhysics& physics);
} // namespace physicskit
