#pragma once

#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Player/GlobalCallbacks.h"
#include "tests/Runtime/Physics/RigidbodyTestSupport.h"

// The physics module registered and initialised through its own hooks, as the
// player does, in place of the running module; put back afterwards.
class PhysicsModuleTest : public PhysicsStepTest
{
protected:
    void SetUp() override
    {
        PhysicsStepTest::SetUp();
        m_Running = GetIPhysics();
        m_RunningRaycast = GetIRaycast();
        SetIPhysics(nullptr);
        SetIRaycast(nullptr);
        RegisterPhysicsModule(m_Callbacks);
        m_Callbacks.moduleInitializeHooks.Invoke();
    }
    void TearDown() override
    {
        m_Callbacks.moduleCleanupHooks.Invoke();
        SetIPhysics(m_Running);
        SetIRaycast(m_RunningRaycast);
        PhysicsStepTest::TearDown();
    }

    GlobalCallbacks m_Callbacks{};
    IPhysics* m_Running = nullptr;
    IRaycast* m_RunningRaycast = nullptr;
};
