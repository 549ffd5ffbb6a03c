#pragma once

#include "Platform/GIKit/EnlightenUpdateManager.h"

// The engine's GI update manager: the kit's multithreaded CPU manager whose
// systems are AtlasedSystems. Made and freed through the kit's allocator.
class HLRTManager : public Enlighten::MultithreadCpuUpdateManager
{
public:
    // Null without memory or when its worker cannot start.
    static HLRTManager* Create(const Enlighten::UpdateManagerProperties& properties);

    explicit HLRTManager(const Enlighten::UpdateManagerProperties& properties) : MultithreadCpuUpdateManager(properties)
    {
    }
    // Stops the worker (joining it and the thread group's threads), then
    // destroys and frees the manager.
    void Release() override;

protected:
    Enlighten::CpuSystem* CreateSystem(const Enlighten::InputWorkspace* inputWorkspace,
                                       const void* visibilityData) override;
};
