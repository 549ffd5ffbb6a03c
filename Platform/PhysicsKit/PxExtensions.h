#pragma once

#include "Platform/PhysicsKit/PxRigidDynamic.h"

// The kit's extensions: opened after the physics object and closed before
// its release; the body helpers.
namespace physicskit
{
bool PxInitExtensions(PxPhysics& physics);
void PxCloseExtensions();

class PxRigidBodyExt
{
public:
    // Mass, centre of mass and mass-space inertia from the body's simulation
    // shapes (all of them with includeNonSimShapes) at uniform density. With
    // massLocalPose the centre of mass is that point. False, with only the
    // mass set, when no shape counts.
    static bool setMassAndUpdateInertia(PxRigidDynamic& body, PxReal mass, const PxVec3* massLocalPose = nullptr,
                                        bool includeNonSimShapes = false);
    // The force at a world position: the force and its torque about the
    // centre of mass.
    static void addForceAtPos(PxRigidDynamic& body, const PxVec3& force, const PxVec3& pos,
                              PxForceMode::Enum mode = PxForceMode::eFORCE, bool wakeup = true);
};
} // namespace physicskit
