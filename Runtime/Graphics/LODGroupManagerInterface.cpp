#include "Runtime/Graphics/LODGroupManagerInterface.h"

#include <atomic>

namespace
{
// Read on the main thread only; atomic so a start-up on another thread is seen.
std::atomic<LODGroupManagerInterface*> s_Manager{nullptr};
} // namespace

void SetLODGroupManager(LODGroupManagerInterface* manager)
{
    s_Manager.store(manager, std::memory_order_release);
}

LODGroupManagerInterface* GetLODGroupManager()
{
    return s_Manager.load(std::memory_order_acquire);
}
