/*
 * Creates, changes and destroys collision shapes, and keeps each one's Bullet counterpart, mesh
 * and material references, and owning actor in step. A setter first refuses the call if the
 * actor's scene is simulating or the values are invalid, so a refused call changes nothing. It
 * then stores the value and, where pairs depend on it, raises a stamp and tells the actor.
 * Lifetime is counted: the user's reference and others keep the shape alive, and at zero it leaves
 * the registry at once but is freed only when no reservation is left.
 */
#include "Platform/PhysicsKit/PxShape.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/KitCompoundShape.h"
#include "Platform/PhysicsKit/KitPairs.h"
#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxHeightField.h"
#include "Platform/PhysicsKit/PxMaterial.h"
#include "Platform/PhysicsKit/PxRigidActor.h"
#include "Platform/PhysicsKit/PxRigidDynamic.h"
#include "Platform/PhysicsKit/PxScene.h"
#include "Platform/PhysicsKit/PxTriangleMesh.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include <algorithm>

namespace physicskit
{
namespace
{
// Bullet's default margin (0.04) would swallow small shapes and invert boxes
// below it: boxes get a tenth of their smallest half extent, at most 0.01.
constexpr PxReal kBoxMargin = 0.01f;
constexpr PxReal kBoxMarginFraction = 0.1f;

// Half extents (1, 1, 1) would give 0.1 and are capped at 0.01, while (0.5, 0.05, 1) gives 0.005.
// The margin thus stays below the smallest half extent of any valid box.
PxReal BoxMargin(const PxVec3& halfExtents)
{
    const PxReal smallest = std::min(halfExtents.x, std::min(halfExtents.y, halfExtents.z));
    return std::min(kBoxMargin, smallest * kBoxMarginFraction);
}

// Hulls keep their size: Bullet's margin grows them by this much only.
constexpr PxReal kHullMargin = 0.001f;

} // namespace

// Must be paired with one ReleaseMesh for the same geometry. Boxes, spheres and capsules have no
// mesh and pass through untouched.
void PxShape::AcquireMesh(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        geometry.convexMesh().convexMesh->acquire();
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        geometry.triangleMesh().triangleMesh->acquire();
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        geometry.heightField().heightField->acquire();
}

void PxShape::ReleaseMesh(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH)
        geometry.convexMesh().convexMesh->releaseReference();
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
        geometry.triangleMesh().triangleMesh->releaseReference();
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD)
        geometry.heightField().heightField->releaseReference();
}

// Returns a new shape that the caller must delete, or null for a type not handled here. It takes
// no mesh reference, so the caller has to keep the mesh alive for as long as the result exists;
// PxShape does so through AcquireMesh.
btCollisionShape* CreateBulletShape(const PxGeometry& geometry)
{
    switch (geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& e = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
        btBoxShape* box = new btBoxShape(ToBt(e));
        const PxReal margin = BoxMargin(e);
        box->setMargin(margin);
        // Bullet adds the margin around the stored core, so the core is shrunk by the same amount
        // to keep the outer size. A half extent of 0.5 with margin 0.01 stores 0.49.
        box->setImplicitShapeDimensions(ToBt(e) - btVector3(margin, margin, margin));
        return box;
    }
    case PxGeometryType::eSPHERE:
        return new btSphereShape(static_cast<const PxSphereGeometry&>(geometry).radius);
    case PxGeometryType::eCAPSULE:
    {
        const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
        // The capsule lies along x, and Bullet's height is the distance between the two cap
        // centres. Radius 0.5 and half height 1 give height 2 and a total length of 3.
        return new btCapsuleShapeX(capsule.radius, capsule.halfHeight * 2.0f);
    }
    case PxGeometryType::eCONVEXMESH:
    {
        // Each shape scales its own copy of the points.
        const PxConvexMeshGeometry& convex = static_cast<const PxConvexMeshGeometry&>(geometry);
        const PxConvexMesh& mesh = *convex.convexMesh;
        btConvexHullShape* hull =
            new btConvexHullShape(&mesh.getVertices()[0].x, static_cast<int>(mesh.getNbVertices()), sizeof(PxVec3));
        hull->setMargin(kHullMargin);
        hull->setLocalScaling(ToBt(convex.scale.scale));
        return hull;
    }
    case PxGeometryType::eTRIANGLEMESH:
    {
        // The mesh's tree is shared; the scale is the wrapper's.
        const PxTriangleMeshGeometry& mesh = static_cast<const PxTriangleMeshGeometry&>(geometry);
        // Deleting the wrapper leaves the tree alone, which belongs to the mesh.
        return new btScaledBvhTriangleMeshShape(mesh.triangleMesh->bulletTree(), ToBt(mesh.scale.scale));
    }
    case PxGeometryType::eHEIGHTFIELD:
    {
        // Bullet reads the field's samples in place; the scales are this
        // shape's.
        const PxHeightFieldGeometry& field = static_cast<const PxHeightFieldGeometry&>(geometry);
        const PxHeightField& samples = *field.heightField;
        btHeightfieldTerrainShape* terrain = new btHeightfieldTerrainShape(
            static_cast<int>(samples.getNbRows()), static_cast<int>(samples.getNbColumns()), samples.heights(),
            field.heightScale, samples.getMinHeight() * field.heightScale, samples.getMaxHeight() * field.heightScale,
            1, false);
        terrain->setLocalScaling(btVector3(field.rowScale, 1.0f, field.columnScale));
        return terrain;
    }
    default:
        return nullptr;
    }
}

PxTransform BulletShapeOffset(const PxGeometryHolder& geometry)
{
    if (geometry.getType() != PxGeometryType::eHEIGHTFIELD)
        return PxTransform();
    const PxHeightFieldGeometry& field = geometry.heightField();
    const PxHeightField& samples = *field.heightField;
    return PxTransform(PxVec3(0.5f * (samples.getNbRows() - 1) * field.rowScale,
                              0.5f * (samples.getMinHeight() + samples.getMaxHeight()) * field.heightScale,
                              0.5f * (samples.getNbColumns() - 1) * field.columnScale));
}

// The new shape starts with one reference, the user's. Everything that can fail comes before the
// mesh and material are acquired and the shape is registered, so no failure path has to undo those
// steps.
PxShape* PxPhysics::createShape(const PxGeometry& geometry, PxMaterial& material, PxShapeFlags flags)
{
    if (!m_live)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION, "PxPhysics::createShape: physics is released");
    if (!geometry.isValid())
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createShape: invalid geometry");
    if (material.m_physics != this)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER, "PxPhysics::createShape: foreign material");
    if ((flags & PxShapeFlag::eSIMULATION_SHAPE) && (flags & PxShapeFlag::eTRIGGER_SHAPE))
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_PARAMETER,
                      "PxPhysics::createShape: a shape cannot be a simulation shape and a trigger");
    if (KitCore::CreationFails(PxCreationKind::eSHAPE))
        return nullptr;
    PxShape* shape = KitNew<PxShape>("PxShape");
    if (shape == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createShape: out of memory");
    shape->m_btShape = CreateBulletShape(geometry);
    if (shape->m_btShape == nullptr)
    {
        KitDelete(shape);
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxPhysics::createShape: out of memory");
    }
    // Leads from the Bullet shape back to its owner; setGeometry must set it again on a
    // replacement.
    shape->m_btShape->setUserPointer(shape);
    shape->m_physics = this;
    shape->m_geometry.storeAny(geometry);
    PxShape::AcquireMesh(shape->m_geometry);
    shape->m_flags = flags;
    shape->m_material = &material;
    // The default follows the length scale: 0.02 at length 1, 2 at length 100.
    shape->m_contactOffset = 0.02f * m_scale.length;
    material.acquire();
    m_shapes.add(shape);
    return shape;
}

PxShape::~PxShape()
{
    // The Bullet shape reads the mesh: it goes first.
    delete m_btShape;
    ReleaseMesh(m_geometry);
}

// A detached shape passes whatever its flags, since it has no body yet that could move.
bool PxShape::simulationAllowed(PxShapeFlags flags, const PxRigidActor* actor, const char* call) const
{
    if (needsStaticBody() && (flags & PxShapeFlag::eSIMULATION_SHAPE) && actor != nullptr && actor->isSimulated())
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION,
                      "%s: a triangle-mesh or height-field shape simulates only on a static or kinematic actor", call);
    return true;
}

// Gives up the user's reference once; the flag stops a second call from taking a reference that
// belongs to somebody else, such as the actor.
void PxShape::release()
{
    if (m_userReleased)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxShape::release: the shape is already released");
    m_userReleased = true;
    releaseReference();
}

void PxShape::releaseReference()
{
    if (--m_refCount == 0)
        destroyOrKeep();
}

// May run more than once for a shape. The first pass unregisters it and drops the material, the
// guard keeps later passes from repeating that, and the memory goes when the reservations are
// zero. Until then the material pointer is null, but the geometry and Bullet shape remain.
void PxShape::destroyOrKeep()
{
    if (!m_released)
    {
        m_released = true;
        m_physics->m_shapes.remove(this);
        m_material->releaseReference();
        m_material = nullptr;
    }
    if (m_reservations == 0)
        KitDelete(this);
}

PxReal PxShape::innerRadius() const
{
    switch (m_geometry.getType())
    {
    case PxGeometryType::eBOX:
    {
        const PxVec3& e = m_geometry.box().halfExtents;
        return std::min(e.x, std::min(e.y, e.z));
    }
    case PxGeometryType::eSPHERE:
        return m_geometry.sphere().radius;
    case PxGeometryType::eCAPSULE:
        return m_geometry.capsule().radius;
    case PxGeometryType::eCONVEXMESH:
    {
        // The nearest plane from the mesh's origin, at the smallest scale.
        const PxConvexMeshGeometry& convex = m_geometry.convexMesh();
        const PxVec3& s = convex.scale.scale;
        PxReal nearest = PX_MAX_F32;
        for (PxU32 i = 0; i < convex.convexMesh->getNbPolygons(); ++i)
        {
            PxHullPolygon polygon;
            convex.convexMesh->getPolygonData(i, polygon);
            // The plane's last value is negative when the origin lies inside, so its negation is
            // the distance from the origin to that face.
            nearest = std::min(nearest, -polygon.mPlane[3]);
        }
        // With a nearest face at 1 and scale (1, 0.5, 2) the result is 0.5: the smallest scale
        // gives a sphere that still fits after uneven scaling. An origin outside the hull gives a
        // negative distance, which becomes 0.
        return std::max(0.0f, nearest * std::min(s.x, std::min(s.y, s.z)));
    }
    default:
        return 0.0f;
    }
}

// The stamp rises even for a detached shape, so the change is on record when no actor can be told.
void PxShape::markRefilter()
{
    ++m_filterStamp;
    if (m_actor != nullptr)
        m_actor->shapesChanged();
}

// Kept apart from the filter stamp, so new geometry does not by itself ask for pairs to be
// filtered again.
void PxShape::markGeometry()
{
    ++m_geometryStamp;
    if (m_actor != nullptr)
        m_actor->shapesChanged();
}

// A shape without an actor, or whose actor is in no scene, can be changed at any time.
bool PxShape::sceneWritable(const char* call) const
{
    if (m_actor != nullptr && m_actor->m_scene != nullptr && m_actor->m_scene->m_simulating)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "%s: not allowed while the scene simulates", call);
    return true;
}

// Like the other typed getters, answers false on a type mismatch and leaves the caller's geometry
// untouched.
bool PxShape::getBoxGeometry(PxBoxGeometry& geometry) const
{
    if (m_geometry.getType() != PxGeometryType::eBOX)
        return false;
    geometry = m_geometry.box();
    return true;
}

bool PxShape::getSphereGeometry(PxSphereGeometry& geometry) const
{
    if (m_geometry.getType() != PxGeometryType::eSPHERE)
        return false;
    geometry = m_geometry.sphere();
    return true;
}

// The shape's mesh reference is not raised for the copy handed out.
bool PxShape::getConvexMeshGeometry(PxConvexMeshGeometry& geometry) const
{
    if (m_geometry.getType() != PxGeometryType::eCONVEXMESH)
        return false;
    geometry = m_geometry.convexMesh();
    return true;
}

// The offset is applied first, in the geometry's own space, and then the pose on the actor, so a
// rotated height field turns about its first corner and not its centre.
PxTransform PxShape::bulletLocalPose() const
{
    return m_localPose * BulletShapeOffset(m_geometry);
}

bool PxShape::getHeightFieldGeometry(PxHeightFieldGeometry& geometry) const
{
    if (m_geometry.getType() != PxGeometryType::eHEIGHTFIELD)
        return false;
    geometry = m_geometry.heightField();
    return true;
}

bool PxShape::getTriangleMeshGeometry(PxTriangleMeshGeometry& geometry) const
{
    if (m_geometry.getType() != PxGeometryType::eTRIANGLEMESH)
        return false;
    geometry = m_geometry.triangleMesh();
    return true;
}

bool PxShape::getCapsuleGeometry(PxCapsuleGeometry& geometry) const
{
    if (m_geometry.getType() != PxGeometryType::eCAPSULE)
        return false;
    geometry = m_geometry.capsule();
    return true;
}

// Swaps in a new Bullet shape of the same type. The replacement is built before anything is
// changed, so running out of memory leaves the old geometry working.
void PxShape::setGeometry(const PxGeometry& geometry)
{
    if (!sceneWritable("PxShape::setGeometry"))
        return;
    if (!geometry.isValid())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: invalid geometry");
    if (geometry.getType() != m_geometry.getType())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxShape::setGeometry: the geometry type cannot change");
    btCollisionShape* replacement = CreateBulletShape(geometry);
    if (replacement == nullptr)
        PX_KIT_REFUSE(, PxErrorCode::eOUT_OF_MEMORY, "PxShape::setGeometry: out of memory");
    replacement->setUserPointer(this);
    if (m_actor != nullptr)
    {
        // The compound holds a plain pointer to the child, so it must be redirected before the old
        // shape is deleted.
        m_actor->m_compound->getChildList()[m_childIndex].m_childShape = replacement;
    }
    // Deleted while the old mesh is still referenced, since the Bullet shape may read the mesh's
    // data.
    delete m_btShape;
    m_btShape = replacement;
    const PxGeometryHolder previous = m_geometry;
    m_geometry.storeAny(geometry);
    // New mesh first, old mesh second: if both geometries use the same mesh, the reverse order
    // could drop its last reference and free it.
    AcquireMesh(m_geometry);
    ReleaseMesh(previous);
    markGeometry();
    if (m_actor != nullptr)
        m_actor->updateChildTransforms();
    if (m_actor != nullptr && m_actor->m_scene != nullptr)
        m_actor->m_scene->updateBounds(*m_actor);
}

void PxShape::setLocalPose(const PxTransform& pose)
{
    if (!sceneWritable("PxShape::setLocalPose"))
        return;
    if (!pose.isValid())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxShape::setLocalPose: the pose must be finite with a unit rotation");
    m_localPose = pose;
    markGeometry();
    if (m_actor != nullptr)
        m_actor->updateChildTransforms();
}

void PxShape::setSimulationFilterData(const PxFilterData& data)
{
    if (!sceneWritable("PxShape::setSimulationFilterData"))
        return;
    m_simulationFilter = data;
    markRefilter();
}

// Goes through setFlags with the whole set, so the same refusals apply. To turn a simulation shape
// into a trigger, clear the simulation flag first; setting the trigger flag while it is on is
// refused.
void PxShape::setFlag(PxShapeFlag::Enum flag, bool value)
{
    setFlags(value ? static_cast<PxShapeFlags>(m_flags | flag) : static_cast<PxShapeFlags>(m_flags & ~flag));
}

void PxShape::setFlags(PxShapeFlags flags)
{
    if (!sceneWritable("PxShape::setFlags"))
        return;
    if ((flags & PxShapeFlag::eSIMULATION_SHAPE) && (flags & PxShapeFlag::eTRIGGER_SHAPE))
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxShape::setFlags: a shape cannot be a simulation shape and a trigger");
    if (!simulationAllowed(flags, m_actor, "PxShape::setFlags"))
        return;
    const PxShapeFlags pairing = PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eTRIGGER_SHAPE;
    // Only these two flags decide whether and how the shape pairs. Switching scene queries on or
    // off changes the stored flags and leaves the pairs alone.
    const bool refilter = (flags & pairing) != (m_flags & pairing);
    m_flags = flags;
    if (refilter)
        markRefilter();
}

void PxShape::setMaterials(PxMaterial* const* materials, PxU16 materialCount)
{
    if (!sceneWritable("PxShape::setMaterials"))
        return;
    if (materials == nullptr || materialCount != 1 || materials[0] == nullptr)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials: exactly one material is needed");
    PxMaterial* material = materials[0];
    if (material->m_physics != m_physics)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxShape::setMaterials: foreign material");
    // Acquired before the old one is released, so setting the material the shape already has
    // cannot free it.
    material->acquire();
    m_material->releaseReference();
    m_material = material;
    // The count belongs to the physics object, not the shape, so one comparison shows that some
    // shape changed its material.
    ++m_physics->m_materialRevision;
}

// Answers how many materials were written: 1, or 0 for a null or empty buffer. No reference is
// added for the caller.
PxU32 PxShape::getMaterials(PxMaterial** buffer, PxU32 bufferSize) const
{
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    buffer[0] = m_material;
    return 1;
}

void PxShape::setContactOffset(PxReal offset)
{
    if (!sceneWritable("PxShape::setContactOffset"))
        return;
    // The finite check is needed for NaN, which would pass both comparisons. The offset must be
    // strictly above the rest offset, so to raise both, raise this one first; to lower both, lower
    // the rest offset first.
    if (!PxIsFinite(offset) || offset <= 0.0f || offset <= m_restOffset)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxShape::setContactOffset: the offset must be positive and above the rest offset");
    m_contactOffset = offset;
    if (m_actor != nullptr)
    {
        m_actor->shapesChanged();
        m_actor->updateCollisionShape();
    }
}

void PxShape::setRestOffset(PxReal offset)
{
    if (!sceneWritable("PxShape::setRestOffset"))
        return;
    // A negative rest offset is accepted; the contact offset is the only upper bound.
    if (!PxIsFinite(offset) || offset >= m_contactOffset)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER,
                      "PxShape::setRestOffset: the offset must be finite and below the contact offset");
    m_restOffset = offset;
}
} // namespace physicskit
