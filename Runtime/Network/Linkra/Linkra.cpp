#include "Runtime/Network/Linkra/Linkra.h"

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Network/Linkra/LinkraManager.h"
#include "Runtime/Platform/iOS/TimeSinceStartup.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"
#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/Services/Modules/ModuleInterfaces.h"

namespace
{
constinit LinkraManager* s_Manager = nullptr;

time_t SystemCalendarTime()
{
    return time(nullptr);
}

struct RandomState
{
    bool seeded;
    time_t (*clock)();
    uint32_t x, y, z, w;
};
constinit RandomState s_Random = {false, &SystemCalendarTime, 0, 0, 0, 0};

void LinkraUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

// Suspending the application does not stop the transport: say so.
void PauseWarning(bool inactive)
{
    if (inactive && s_Manager != nullptr && s_Manager->IsRunning())
        LogReport(kLogModeLog, "Network layer will still work after application suspends");
}

void ShutdownModule(void*)
{
    LinkraShutdown();
}

RegisterRuntimeInitializeAndCleanup s_ModuleRegistration(nullptr, &ShutdownModule);
} // namespace

LinkraManager* LinkraCreate(const LinkraManagerDescription& description)
{
    if (s_Manager != nullptr)
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "A Linkra transport manager exists already");
    s_Manager = CORVA_NEW(LinkraManager, kMemLinkra)(description);
    GetPlayerLoopTable().slots[kLinkraPlayerLoopSlot] = &LinkraUpdate;
    SetILinkraTransport(s_Manager);
    EngineCallbacks::Get().playerPauseChanged.Register(&PauseWarning);
    return s_Manager;
}

LinkraManager* GetLinkraManager()
{
    return s_Manager;
}

void LinkraShutdown()
{
    if (s_Manager == nullptr)
        return;
    GetPlayerLoopTable().slots[kLinkraPlayerLoopSlot] = nullptr;
    SetILinkraTransport(nullptr);
    EngineCallbacks::Get().playerPauseChanged.Unregister(&PauseWarning);
    CORVA_DELETE(s_Manager, kMemLinkra);
    s_Manager = nullptr;
}

uint32_t LinkraMilliseconds()
{
    return static_cast<uint32_t>(static_cast<uint64_t>(GetTimeSinceStartup() * 1000.0));
}

uint32_t LinkraRandom()
{
    RandomState& r = s_Random;
    if (!r.seeded)
    {
        r.x = static_cast<uint32_t>(r.clock());
        r.y = 1812433253u * r.x + 1u;
        r.z = 1812433253u * r.y + 1u;
        r.w = 1812433253u * r.z + 1u;
        r.seeded = true;
    }
    const uint32_t t = r.x ^ (r.x << 11);
    r.x = r.y;
    r.y = r.z;
    r.z = r.w;
    r.w = r.w ^ (r.w >> 19) ^ t ^ (t >> 8);
    return r.w;
}

void SetLinkraCalendarClock(time_t (*clock)())
{
    s_Random.clock = clock != nullptr ? clock : &SystemCalendarTime;
    s_Random.seeded = false;
}
