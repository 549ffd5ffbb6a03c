/*
 * Creates and destroys the controller manager of a scene, reporting each refusal and returning
 * null for it.
 */
#include "Platform/PhysicsKit/PxControllerManager.h"

#include "Platform/PhysicsKit/PxScene.h"

namespace physicskit
{
PxControllerManager* PxCreateControllerManager(PxScene& scene)
{
    // Checked before allocating, so a refusal leaves nothing to free.
    if (PxGetPhysics() != &scene.getPhysics())
        PX_KIT_REFUSE(nullptr, PxErrorCode::eINVALID_OPERATION,
                      "PxCreateControllerManager: the scene's physics object is released");
    PxControllerManager* manager = KitNew<PxControllerManager>("PxControllerManager", scene);
    if (manager == nullptr)
        PX_KIT_REFUSE(nullptr, PxErrorCode::eOUT_OF_MEMORY, "PxCreateControllerManager: out of memory");
    return manager;
}

void PxControllerManager::release()
{
    // The manager deletes itself, so the caller's pointer is invalid afterwards.
    KitDelete(this);
}
} // namespace physicskit
