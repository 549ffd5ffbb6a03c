#pragma once

#include <cstdint>

class Object;

// What loading needs of subsystems that are not here yet or that this build
// reaches through a narrow seam. Each member may be null: the service is
// absent and its caller does what it does without it. Main-thread setters;
// tests install their own records and restore the defaults afterwards.

// The texture upload and the procedural-material system.
struct LoadingGraphicsServices
{
    // Hands the current quality level's upload time slice and buffer size to the device.
    void (*applyAsyncUploadSettings)();
    // For a produced object: true with its upload command and the sequence
    // value at production when a texture upload is still in flight. Loading thread.
    bool (*getPendingUpload)(Object& object, const void** command, uint64_t* sequence);
    // The command's current sequence value: the upload is finished once it
    // differs from the one recorded.
    uint64_t (*getUploadSequence)(const void* command);

    // The procedural-material system, when it exists.
    bool (*proceduralSystemExists)();
    bool (*proceduralHasWorkQueued)();
    void (*proceduralUpdateQueue)(bool stopping);
    // At the start of every load on the loading thread.
    void (*proceduralIncrementLoadCounter)();
    // Returns once the pending generations are through; a synchronous
    // resource load ends with it. Main thread.
    void (*proceduralWaitForAll)();
};

// The scripting runtime. Threads that run engine code attach to the root
// domain before touching managed memory and detach before they end. The
// unused-asset collection asks it which engine objects managed code still
// reaches and gives unused behaviours their teardown.
struct LoadingScriptingServices
{
    typedef void (*MarkInstanceIDs)(const int32_t* instanceIDs, int32_t count, void* context);

    // Null when no runtime runs.
    void* (*getRootDomain)();
    void (*attachThread)(void* domain);
    void (*detachThread)();

    // The liveness scan over the wrappers of engine objects: begin reports
    // the instance IDs behind reachable wrappers to mark, in batches, until
    // end; false when there is nothing to scan.
    bool (*beginLivenessScan)(MarkInstanceIDs mark, void* context);
    void (*scanFromStatics)();
    // From the behaviour's managed instance (created when missing) and every
    // managed object it holds a handle to.
    void (*scanFromBehaviour)(Object& behaviour);
    void (*endLivenessScan)();
    // The behaviour's script asset, 0 for none.
    int32_t (*getBehaviourScript)(Object& behaviour);
    // Disable and destroy messages before the behaviour is deleted; once.
    void (*shutdownBehaviour)(Object& behaviour);
};

// The defaults: no upload manager and no procedural-material system; the
// managed runtime's own thread attach; no liveness scan until the runtime's
// engine-object wrappers exist; the teardown of the player's scripting
// interface.
const LoadingGraphicsServices& GetLoadingGraphicsServices();
void SetLoadingGraphicsServices(const LoadingGraphicsServices* services);
const LoadingScriptingServices& GetLoadingScriptingServices();
void SetLoadingScriptingServices(const LoadingScriptingServices* services);
