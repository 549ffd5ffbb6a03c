/*
 * Listens for the engine's session-changed callback and refreshes one static record of the build
 * GUID, the cloud user id and the device id. The hook is installed at start-up and removed at
 * cleanup, and a flag keeps both steps from being done twice. Until the first notification the
 * record holds empty strings.
 */
#include "Runtime/Platform/iOS/ShellSessionChangedHook.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Core/Utilities/Word.h"
#include "Runtime/Network/Connect/CorvaConnectClient.h"
#include "Runtime/Player/BuildSettings.h"
#include "Runtime/Services/Callbacks/EngineCallbacks.h"

namespace
{
constinit bool s_ShellSessionHookInstalled = false;

ShellSessionRecord& ShellRecord()
{
    static ShellSessionRecord record;
    return record;
}

void ShellSessionChangedHook(int, uint64_t, uint64_t)
{
    CorvaEngine::Connect::CorvaConnectClient& client = CorvaEngine::Connect::GetCorvaConnectClient();
    ShellSessionRecord& record = ShellRecord();
    const BuildSettings* build = GetBuildSettingsPtr();
    // Without build settings the text is emptied, so a GUID from an earlier notification does not
    // linger.
    record.buildGuid = build != nullptr ? GUIDToString(build->buildGUID) : core::string();
    // The id the client resolved when it initialised: asking for it here
    // would store one for a client that stays dormant.
    record.cloudUserId = client.GetCommonHeader().userid;
    record.deviceId = CorvaEngine::Connect::GetDeviceId();
}

void InstallShellSessionHookAtStartup(void*)
{
    InstallShellSessionChangedHook();
}

void RemoveShellSessionHookAtCleanup(void*)
{
    RemoveShellSessionChangedHook();
}

RegisterRuntimeInitializeAndCleanup s_ShellSessionHookLifetime(&InstallShellSessionHookAtStartup,
                                                               &RemoveShellSessionHookAtCleanup);
} // namespace

void InstallShellSessionChangedHook()
{
    if (s_ShellSessionHookInstalled)
        return;
    // Unregister must be given this same function, so the two calls have to change together.
    EngineCallbacks::Get().analyticsSessionChanged.Register(&ShellSessionChangedHook);
    s_ShellSessionHookInstalled = true;
}

void RemoveShellSessionChangedHook()
{
    if (!s_ShellSessionHookInstalled)
        return;
    EngineCallbacks::Get().analyticsSessionChanged.Unregister(&ShellSessionChangedHook);
    s_ShellSessionHookInstalled = false;
}

bool IsShellSessionChangedHookInstalled()
{
    return s_ShellSessionHookInstalled;
}

const ShellSessionRecord& GetShellSessionRecord()
{
    // The reference stays valid, but the next notification rewrites the strings behind it.
    return ShellRecord();
}
