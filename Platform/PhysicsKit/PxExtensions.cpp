/*
 * Opens and closes the extensions on the live physics object and provides the rigid body helpers
 * for mass and off-centre forces. The mass update goes over a body's shapes twice: first to find
 * the total volume and the centre of mass, then to sum each shape's inertia about that centre at
 * the density that yields the requested mass. The summed tensor is diagonalized, and the body
 * receives the principal moments together with the pose of their axes.
 */
#include "Platform/PhysicsKit/PxExtensions.h"

#include "Platform/PhysicsKit/KitBullet.h"
#include "Platform/PhysicsKit/PxConvexMesh.h"
#include "Platform/PhysicsKit/PxShape.h"

#include <cmath>

namespace physicskit
{
bool PxInitExtensions(PxPhysics& physics)
{
    if (PxGetPhysics() != &physics)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER,
                      "PxInitExtensions: the physics object is not the live one");
    if (physics.m_extensions)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_OPERATION, "PxInitExtensions: the extensions are open already");
    // Asked before the flag is set, so a failed opening leaves the extensions closed and can be
    // tried again.
    if (KitCore::CreationFails(PxCreationKind::eEXTENSIONS))
        return false;
    physics.m_extensions = true;
    return true;
}

void PxCloseExtensions()
{
    PxPhysics* physics = PxGetPhysics();
    if (physics == nullptr || !physics->m_extensions)
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_OPERATION, "PxCloseExtensions: the extensions are not open");
    physics->m_extensions = false;
}

// Mass properties of shapes at unit density.
struct KitMass
{
    // Volume, the centre of mass in the shape's frame and the inertia about
    // it along the shape's axes.
    static PxReal Volume(const PxGeometryHolder& geometry, PxVec3& centre, btMatrix3x3& inertia)
    {
        constexpr PxReal pi = 3.14159265358979f;
        // Cleared first so that a geometry type without a case below returns zero volume, centre
        // and inertia and adds nothing to a body.
        centre = PxVec3();
        inertia = btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
        switch (geometry.getType())
        {
        case PxGeometryType::eBOX:
        {
            const PxVec3& e = geometry.box().halfExtents;
            const PxReal v = 8.0f * e.x * e.y * e.z;
            // Half extents turn the usual m / 12 into v / 3. For halves (1, 2, 3) the volume is 48
            // and the moments are 13 * 16 = 208, 10 * 16 = 160 and 5 * 16 = 80.
            const PxVec3 d = PxVec3(e.y * e.y + e.z * e.z, e.x * e.x + e.z * e.z, e.x * e.x + e.y * e.y) * (v / 3.0f);
            inertia = btMatrix3x3(d.x, 0, 0, 0, d.y, 0, 0, 0, d.z);
            return v;
        }
        case PxGeometryType::eSPHERE:
        {
            const PxReal r = geometry.sphere().radius;
            const PxReal v = 4.0f / 3.0f * pi * r * r * r;
            const PxReal d = 0.4f * v * r * r;
            inertia = btMatrix3x3(d, 0, 0, 0, d, 0, 0, 0, d);
            return v;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxReal r = geometry.capsule().radius;
            const PxReal length = geometry.capsule().halfHeight * 2.0f;
            const PxReal cylinder = pi * r * r * length;
            const PxReal spheres = 4.0f / 3.0f * pi * r * r * r;
            const PxReal axial = cylinder * r * r * 0.5f + spheres * 0.4f * r * r;
            // The capsule's axis is x. Each half sphere's centre of mass lies 3r / 8 beyond the
            // end of the cylinder, and 83 / 320 r² is its moment about that point. With no
            // cylinder the sum is 83 / 320 + 9 / 64 = 0.4, the value for a full sphere.
            const PxReal offset = length * 0.5f + 3.0f * r / 8.0f;
            const PxReal across = cylinder * (length * length / 12.0f + r * r / 4.0f) +
                                  spheres * (83.0f / 320.0f * r * r + offset * offset);
            inertia = btMatrix3x3(axial, 0, 0, 0, across, 0, 0, 0, across);
            return cylinder + spheres;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            // The mesh's values under the shape's scale S: the covariance C
            // (from I = tr(C) - C) becomes det(S) S C S.
            const PxConvexMesh& mesh = *geometry.convexMesh().convexMesh;
            const PxVec3& s = geometry.convexMesh().scale.scale;
            const PxReal det = s.x * s.y * s.z;
            PxReal tensor[3][3];
            mesh.inertia(tensor);
            const PxReal half = 0.5f * (tensor[0][0] + tensor[1][1] + tensor[2][2]);
            const PxReal scale[3] = {s.x, s.y, s.z};
            btMatrix3x3 covariance;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    covariance[r][c] = det * scale[r] * scale[c] * ((r == c ? half : 0.0f) - tensor[r][c]);
            const PxReal trace = covariance[0][0] + covariance[1][1] + covariance[2][2];
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    inertia[r][c] = (r == c ? trace : 0.0f) - covariance[r][c];
            centre = mesh.centroid().multiply(s);
            return mesh.volume() * det;
        }
        default:
            return 0.0f;
        }
    }

    static bool Update(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose, bool includeNonSimShapes)
    {
        PxReal volume = 0.0f;
        PxVec3 weighted;
        for (const PxShape* shape : body.m_shapes)
        {
            // The second pass must skip exactly the same shapes, or the density would not match
            // the mass that is summed there.
            if (!shape->isSimulation() && !includeNonSimShapes)
                continue;
            PxVec3 centre;
            btMatrix3x3 unused;
            const PxReal v = Volume(shape->m_geometry, centre, unused);
            volume += v;
            weighted += shape->m_localPose.transform(centre) * v;
        }
        // Without volume there is no density to derive. The body still takes the mass, but its
        // inertia and centre of mass pose stay as they were, and false tells the caller so.
        if (volume <= 0.0f)
        {
            body.setMass(mass);
            return false;
        }
        const PxReal density = mass / volume;
        // A given centre, in the body's frame, replaces the computed one, and the inertia below is
        // then taken about that point.
        const PxVec3 centre = massLocalPose != nullptr ? *massLocalPose : weighted * (1.0f / volume);
        btMatrix3x3 tensor(0, 0, 0, 0, 0, 0, 0, 0, 0);
        for (const PxShape* shape : body.m_shapes)
        {
            if (!shape->isSimulation() && !includeNonSimShapes)
                continue;
            PxVec3 shapeCentre;
            btMatrix3x3 inertia;
            const PxReal m = Volume(shape->m_geometry, shapeCentre, inertia) * density;
            const btMatrix3x3 rotation(ToBt(shape->m_localPose.q));
            btMatrix3x3 scaled = inertia;
            for (int r = 0; r < 3; ++r)
                scaled[r] *= density;
            // Volume gives the inertia along the shape's own axes; R I R^T turns it to the body's
            // axes so that the shapes can be added up.
            const btMatrix3x3 local = rotation * scaled * rotation.transpose();
            // Moved to the centre of mass.
            const btVector3 d = ToBt(shape->m_localPose.transform(shapeCentre) - centre);
            // The parallel axis term |d|² - d d^T, times the shape's mass. Two shapes of mass 5
            // centred at x = -1 and x = 1 about a centre at 0 add 5 each to the y and z moments
            // and nothing to x.
            const btMatrix3x3 shift(d.dot(d) - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(),
                                    d.dot(d) - d.y() * d.y(), -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(),
                                    d.dot(d) - d.z() * d.z());
            for (int r = 0; r < 3; ++r)
                tensor[r] += local[r] + shift[r] * m;
        }
        btMatrix3x3 rotation;
        rotation.setIdentity();
        // Leaves the principal moments on the diagonal and, in rotation, the turn from the
        // principal axes to the body's. The two belong together: the moments are only right with
        // this rotation in the centre of mass pose.
        tensor.diagonalize(rotation, 1e-6f, 32);
        btQuaternion q;
        rotation.getRotation(q);
        body.setMass(mass);
        body.setMassSpaceInertiaTensor(PxVec3(tensor[0][0], tensor[1][1], tensor[2][2]));
        body.setCMassLocalPose(PxTransform(centre, ToPx(q).getNormalized()));
        return true;
    }
};

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose,
                                             bool includeNonSimShapes)
{
    if (!PxIsFinite(mass) || mass <= 0.0f)
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidBodyExt::setMassAndUpdateInertia: the mass must be positive");
    if (massLocalPose != nullptr && !massLocalPose->isFinite())
        PX_KIT_REFUSE(false, PxErrorCode::eINVALID_PARAMETER,
                      "PxRigidBodyExt::setMassAndUpdateInertia: non-finite centre of mass");
    // Comes before the update, so a body that may not be written keeps all its mass properties
    // unchanged.
    if (!body.sceneWritable("PxRigidBodyExt::setMassAndUpdateInertia"))
        return false;
    return KitMass::Update(body, mass, massLocalPose, includeNonSimShapes);
}

void PxRigidBodyExt::addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode,
                                   bool wakeup)
{
    if (!force.isFinite() || !pos.isFinite())
        PX_KIT_REFUSE(, PxErrorCode::eINVALID_PARAMETER, "PxRigidBodyExt::addForceAtPos: non-finite force or position");
    // The centre of mass is stored in the body's frame while pos is global, so it is transformed
    // before the lever arm is taken.
    const PxVec3 centre = body.getGlobalPose().transform(body.getCMassLocalPose().p);
    body.addForce(force, mode, wakeup);
    // A force acting off the centre equals the same force at the centre plus the torque arm x
    // force. A force (0, 10, 0) applied 2 along x from the centre adds a torque of (0, 0, 20); at
    // the centre itself the torque is zero.
    body.addTorque((pos - centre).cross(force), mode, wakeup);
}
} // namespace physicskit
