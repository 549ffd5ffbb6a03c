/*
 * Checks that the 2D physics module is in the build's registrar list and that its hooks create the
 * manager once and clear it again.
 */
#include "Runtime/Physics2D/Physics2DModule.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "tests/Runtime/Physics2D/Physics2DTestSupport.h"

#include <gtest/gtest.h>

namespace
{
TEST(Physics2DModule, TheBuildsRegistrarListCarriesTheModule)
{
    const ModuleRegistrarList& list = GetModuleRegistrarList();
    bool found = false;
    for (size_t i = 0; i < list.count; ++i)
        found |= list.registrars[i] == &RegisterPhysics2DModule;
    EXPECT_TRUE(found);
}

TEST(Physics2DModule, ItsHooksCreateAndDestroyTheManager)
{
    EnsurePhysics2DTestEngine();
    IPhysics2D* running = GetIPhysics2D();
    // With the global pointer cleared, the initialize hook has to create a manager of its own; the
    // running one is put back at the end.
    SetIPhysics2D(nullptr);

    // A local callback set, so invoking it runs just the hooks registered here.
    GlobalCallbacks callbacks{};
    RegisterPhysics2DModule(callbacks);

    callbacks.moduleInitializeHooks.Invoke();
    PhysicsManager2D* manager = GetPhysicsManager2D();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->GetWorld(), nullptr);
    // The settings' class start-up gives the module its world.
    manager->CreateWorld(Vector2f(0.0f, 0.0f));
    // A second start keeps the running manager.
    callbacks.moduleInitializeHooks.Invoke();
    EXPECT_EQ(GetPhysicsManager2D(), manager);

    callbacks.moduleCleanupHooks.Invoke();
    EXPECT_EQ(GetIPhysics2D(), nullptr);
    // The second cleanup starts with the pointer already null.
    callbacks.moduleCleanupHooks.Invoke();
    SetIPhysics2D(running);
}
} // namespace
