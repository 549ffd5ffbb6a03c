#pragma once

#include <cstdint>

class Object;

// The managed static methods the player calls, each cached by the script
// manager once the scripting runtime is up.
enum class PlayerManagedMethod : int32_t
{
    kCallLowMemory,        // Application.CallLowMemory
    kInvokeOnBeforeRender, // Application.InvokeOnBeforeRender
    kExecuteTasks,         // CorvaSynchronizationContext.ExecuteTasks
    kFireDisplaysUpdated,  // Display.FireDisplaysUpdated
};

// What start-up, the player loop and shutdown ask of the scripting layer.
// The scripting layer installs its answers when it starts; a member left
// null is the answer of a build without scripts: nothing to create, call or
// tear down, and no script manager.
struct PlayerScriptingInterface
{
    // The table of script execution orders (room for 50 entries) and the
    // managed-attribute allocator, made at engine start and freed at cleanup.
    void (*createExecutionOrderTable)() = nullptr;
    void (*destroyExecutionOrderTable)() = nullptr;
    void (*createAttributeAllocator)() = nullptr;
    void (*destroyAttributeAllocator)() = nullptr;
    // Whether the script manager exists.
    bool (*hasScriptManager)() = nullptr;
    // Calls a cached method without arguments; exceptions are logged by the call.
    void (*invokeMethod)(PlayerManagedMethod method) = nullptr;
    // SendMouseEvents.DoSendMouseEvents with the integer argument.
    void (*sendMouseEvents)(int32_t argument) = nullptr;
    // A behaviour's shutdown teardown, and whether it already had it.
    bool (*isBehaviourShutDown)(Object* behaviour) = nullptr;
    void (*shutdownBehaviour)(Object* behaviour) = nullptr;
    // Ends the managed runtime.
    void (*shutdownRuntime)() = nullptr;
};

void SetPlayerScriptingInterface(const PlayerScriptingInterface& interface);
const PlayerScriptingInterface& GetPlayerScriptingInterface();

// The calls through the interface that do nothing while it has no answer.
void InvokePlayerManagedMethod(PlayerManagedMethod method);
bool HasScriptManager();
