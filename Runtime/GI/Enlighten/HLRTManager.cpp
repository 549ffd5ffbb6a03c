/*
 * Builds the update manager and its systems by placement new in the kit's memory, so Release has
 * to undo each step by hand.
 */
#include "Runtime/GI/Enlighten/HLRTManager.h"

#include "Runtime/GI/Enlighten/AtlasedSystem.h"

HLRTManager* HLRTManager::Create(const Enlighten::UpdateManagerProperties& properties)
{
    // The worker's counters sit on cache lines of their own: the manager
    // takes their alignment.
    void* memory = Geo::GeoAlloc(sizeof(HLRTManager), alignof(HLRTManager), "HLRTManager");
    if (memory == nullptr)
    {
        // No manager exists yet to take over the thread group, so it is released here.
        if (properties.m_ThreadGroup != nullptr)
            properties.m_ThreadGroup->Release();
        return nullptr;
    }
    HLRTManager* manager = new (memory) HLRTManager(properties);
    if (!manager->StartWorker())
    {
        manager->Release();
        return nullptr;
    }
    return manager;
}

void HLRTManager::Release()
{
    // The worker stops first because it uses members that the destructor ends; the memory goes
    // last.
    ShutdownWorker();
    this->~HLRTManager();
    Geo::GeoFree(this);
}

Enlighten::CpuSystem* HLRTManager::CreateSystem(const Enlighten::InputWorkspace* inputWorkspace,
                                                const void* visibilityData)
{
    void* memory = Geo::GeoAlloc(sizeof(AtlasedSystem), alignof(AtlasedSystem), "AtlasedSystem");
    return memory != nullptr ? new (memory) AtlasedSystem(inputWorkspace, visibilityData) : nullptr;
}
