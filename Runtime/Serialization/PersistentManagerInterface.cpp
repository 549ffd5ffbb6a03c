#include "Runtime/Serialization/PersistentManagerInterface.h"

#include <atomic>

namespace
{
std::atomic<PersistentManagerInterface*> s_PersistentManager{nullptr};
}

void SetPersistentManagerInterface(PersistentManagerInterface* manager)
{
    s_PersistentManager.store(manager, std::memory_order_release);
}

PersistentManagerInterface* GetPersistentManagerInterface()
{
    return s_PersistentManager.load(std::memory_order_acquire);
}
