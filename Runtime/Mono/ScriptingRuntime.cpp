/*
 * Starts and stops the managed runtime and connects it to the engine. Start-up fills the tables
 * the runtime reads first, then initializes it, and installs the engine's hooks only after that
 * succeeded. One of these hooks is ShutdownScriptingRuntime itself, which the player layer calls
 * through its scripting interface.
 */
#include "Runtime/Mono/ScriptingRuntime.h"

#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/RegistrationLists.h"
#include "Runtime/Mono/ScriptingInterfaces.h"
#include "Runtime/Mono/ScriptingObjectWrapper.h"
#include "Runtime/Mono/SerializationCommands.h"
#include "Runtime/Player/PlayerScripting.h"
#include "Runtime/Services/Callbacks/CallbackArray.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include "Platform/ManagedRuntime/Image.h"
#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace
{
// Invoked during InitializeScriptingRuntime, so a routine added after that point misses the start.
constinit CallbackArray<> s_InternalCallRegistrations;

const char kRootDomainName[] = "Nakri Root Domain";
const char kConfigurationName[] = "unused_application_configuration";

// What start-up and shutdown ask of the scripting layer; the rest of the
// interface is left as other layers set it.
void InstallPlayerScriptingInterface()
{
    // Read, changed and written back as a whole: setting a fresh structure would wipe the entries
    // of other layers.
    PlayerScriptingInterface scripting = GetPlayerScriptingInterface();
    scripting.createAttributeAllocator = &CreateManagedAttributeManager;
    scripting.destroyAttributeAllocator = &DestroyManagedAttributeManager;
    scripting.shutdownRuntime = &ShutdownScriptingRuntime;
    SetPlayerScriptingInterface(scripting);
}
} // namespace

void AddInternalCallRegistration(InternalCallRegistration routine)
{
    s_InternalCallRegistrations.Register(routine);
}

bool InitializeScriptingRuntime(const char* configFolder, const char* dataFolder, int32_t argumentCount,
                                const char* const* arguments)
{
    // The runtime keeps the table from its start on.
    RegisterAllInternalCalls();
    s_InternalCallRegistrations.Invoke();
    Nakri::AddImage(kCorvaEngineImageName, &RegisterCorvaEngineImage);

    Nakri::SetCommandLineArguments(argumentCount, arguments);
    Nakri::SetConfigFolder(configFolder);
    Nakri::SetDataFolder(dataFolder);
    if (!Nakri::Initialize(kRootDomainName))
        return false;
    // The hooks below need a running runtime, which is why a failed start returns before any of
    // them is installed.
    InstallScriptingGCBackend();
    Nakri::SetConfigurationName(kConfigurationName);
    InstallPlayerScriptingInterface();
    InstallScriptingInterfaces();
    return true;
}

bool IsScriptingRuntimeInitialized()
{
    return Nakri::GetRuntimeState() == Nakri::RuntimeState::Running;
}

void ShutdownScriptingRuntime()
{
    // The hook goes first, so that a log message during the teardown does not ask a stopping
    // runtime for a stack trace.
    SetScriptStackTraceProvider(nullptr);
    CleanupTransferCommandTables();
    // After a failed start, or a shutdown already done, there is nothing to stop; the two steps
    // above still run.
    if (IsScriptingRuntimeInitialized())
        Nakri::Shutdown();
}
