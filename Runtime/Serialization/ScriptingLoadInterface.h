#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

class Object;
struct TypeRecord;

// What loading asks of the scripting layer: script bindings, awake order and
// the thread's scripting context. The scripting layer installs its answers
// at start-up; a member left null gives the answer of a build without
// scripts (no configured queue index, order 0, no script, no context).
struct ScriptingLoadInterface
{
    // The class's configured awake-queue index, 16 when none.
    int32_t (*getClassQueueIndex)(const TypeRecord* type) = nullptr;
    // The script execution order of an object of the MonoBehaviour bucket.
    int32_t (*getExecutionOrder)(Object* object) = nullptr;
    // Binds a behaviour read from a file to its script: the script's instance
    // ID and its object (a loaded MonoScript, another object or null).
    void (*setBehaviourScript)(Object* behaviour, int32_t scriptInstanceID, Object* script) = nullptr;
    // The class name of the behaviour's script when its reference resolves
    // to a loaded script; empty otherwise.
    core::string (*getLoadedScriptClassName)(Object* behaviour) = nullptr;
    // Replaces the calling thread's scripting context slot; answers the previous value.
    void* (*exchangeThreadContext)(void* context) = nullptr;
    // Every object of a read, and every object it brought in, has been read:
    // what is still waiting for one of them to be read waits in vain.
    void (*endObjectReads)() = nullptr;
};

void SetScriptingLoadInterface(const ScriptingLoadInterface& interface);
const ScriptingLoadInterface& GetScriptingLoadInterface();

constexpr int32_t kNoConfiguredQueueIndex = 16;

int32_t GetConfiguredQueueIndex(const TypeRecord* type);
int32_t GetScriptExecutionOrder(Object* object);

// Clears the thread's scripting context slot for an after-load call and puts
// it back afterwards.
class ScopedClearScriptingContext
{
public:
    ScopedClearScriptingContext();
    ~ScopedClearScriptingContext();
    ScopedClearScriptingContext(const ScopedClearScriptingContext&) = delete;
    ScopedClearScriptingContext& operator=(const ScopedClearScriptingContext&) = delete;

private:
    void* m_Previous;
};
