/*
 * Ties the physics manager's lifetime to the player's module hooks: initialising creates and
 * publishes one unless one is already there, and cleanup destroys its world and frees it.
 */
#include "Runtime/Physics2D/Physics2DModule.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Player/GlobalCallbacks.h"

namespace
{
void Physics2DModuleFirstHook() {}

void InitializePhysics2DModule()
{
    if (GetIPhysics2D() != nullptr)
        return;
    SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
}

void CleanupPhysics2DModule()
{
    PhysicsManager2D* manager = GetPhysicsManager2D();
    if (manager == nullptr)
        return;
    // Withdrawn before the world goes, so code calling GetIPhysics2D during the teardown finds no
    // manager.
    SetIPhysics2D(nullptr);
    manager->DestroyWorld();
    CORVA_DELETE(manager, kMemPhysics2D);
}
} // namespace

void RegisterPhysics2DModule(GlobalCallbacks& callbacks)
{
    callbacks.moduleExtraHooks.Register(&Physics2DModuleFirstHook);
    callbacks.moduleInitializeHooks.Register(&InitializePhysics2DModule);
    callbacks.moduleCleanupHooks.Register(&CleanupPhysics2DModule);
}
