/*
 * Holds the two service records through which loading reaches graphics and scripting, with
 * defaults set from the start so that the getters have a record to return. The setters store the
 * pointer, not a copy: a record must outlive its use, and null restores the default.
 */
#include "Runtime/SceneManager/LoadingServices.h"

#include "Platform/ManagedRuntime/ManagedRuntime.h"
#include "Platform/ManagedRuntime/Thread.h"
#include "Runtime/Player/PlayerScripting.h"

namespace
{
void* RootDomain()
{
    return Nakri::GetRootDomain();
}

void AttachThread(void* domain)
{
    if (domain != nullptr)
        Nakri::AttachCurrentThread(static_cast<Nakri::Domain*>(domain));
}

void DetachThread()
{
    // A thread started without a domain was never attached, so there may be nothing to detach.
    if (Nakri::GetCurrentThread() != nullptr)
        Nakri::DetachCurrentThread();
}

// The player's scripting interface owns the behaviours' teardown.
void ShutdownBehaviour(Object& behaviour)
{
    if (GetPlayerScriptingInterface().shutdownBehaviour != nullptr)
        GetPlayerScriptingInterface().shutdownBehaviour(&behaviour);
}

constexpr LoadingGraphicsServices kNoGraphicsServices = {};
// Filled by position: the five nulls are the four liveness-scan members and getBehaviourScript.
constexpr LoadingScriptingServices kManagedRuntimeServices = {
    RootDomain, AttachThread, DetachThread, nullptr, nullptr, nullptr, nullptr, nullptr, ShutdownBehaviour};

const LoadingGraphicsServices* s_Graphics = &kNoGraphicsServices;
const LoadingScriptingServices* s_Scripting = &kManagedRuntimeServices;
} // namespace

const LoadingGraphicsServices& GetLoadingGraphicsServices()
{
    return *s_Graphics;
}

void SetLoadingGraphicsServices(const LoadingGraphicsServices* services)
{
    s_Graphics = services != nullptr ? services : &kNoGraphicsServices;
}

const LoadingScriptingServices& GetLoadingScriptingServices()
{
    return *s_Scripting;
}

void SetLoadingScriptingServices(const LoadingScriptingServices* services)
{
    s_Scripting = services != nullptr ? services : &kManagedRuntimeServices;
}
