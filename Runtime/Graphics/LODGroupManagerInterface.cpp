#include "Runtime/Graphics/LODGroupManagerInterface.h"

#include <algorithm>
#include <atomic>
#include <bit>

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

float CalculateLODFade(uint8_t rendererMask, uint8_t cameraMask, float cameraFade)
{
    const int shown = std::popcount(unsigned(cameraMask));
    if (shown == 1)
        return std::min(-cameraFade, 0.0f);
    if ((cameraMask & ~rendererMask) != 0 && shown <= 2)
    {
        // Never exactly 0, 0.5 or 1: the two levels' values stay apart.
        const float fade =
            cameraFade > 0.5f ? std::clamp(cameraFade, 0.501f, 0.999f) : std::clamp(cameraFade, 0.001f, 0.499f);
        return ((rendererMask >> 1) & cameraMask) != 0 ? 1.0f - fade : fade;
    }
    return 0.0f;
}
