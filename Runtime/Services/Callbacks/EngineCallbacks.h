/*
 * Gathers the engine's events in one struct, a CallbackArray per event, so that the code raising
 * an event and the code reacting to it share only this header. A subscriber registers a function
 * on a member, and whoever raises the event calls Invoke on the same member, which runs the
 * functions on the calling thread before it returns. The template arguments of a member are the
 * parameters its functions receive.
 */
#pragma once

#include "Runtime/Services/Callbacks/CallbackArray.h"
#include "Runtime/Services/Logging/LogAssert.h"

#include <cstdint>

// Forward declarations are enough: these types appear in the signatures only as references or
// pointers, so a change to one of them does not rebuild every subscriber.
class Camera;
class CullResults;
class GameObject;
class LoadedObjectQueue;
class MonoScriptCache;
struct SceneVisibilityReport;
struct UnusedAssetMarkingContext;

// The process-wide record of engine events. Modules subscribe here without
// knowing each other. The members are in a fixed order (the layout of the
// record); scene arguments are scene handles. The unassigned members are
// slots that no module has claimed yet: a module that needs a new event takes
// one and names it, so the record keeps its size.
struct EngineCallbacks
{
    // CallbackArray stores each function as a plain pointer, so a member's size does not depend on
    // its arguments. With 8-byte pointers an entry takes 24 bytes and an array 65 * 24 + 8 = 1568,
    // which puts member 54 at 53 * 1568 = 83104.
    CallbackArray<> sceneLoadOperationCompleted;                    // 1
    CallbackArray<> globalGameManagersLoaded;                       // 2
    CallbackArray<> beforeGfxDeviceCreated;                         // 3
    CallbackArray<> graphicsCapabilitiesKnown;                      // 4
    CallbackArray<> beforeDestroyAllObjects;                        // 5
    CallbackArray<> afterDestroyAllObjects;                         // 6
    CallbackArray<> afterSceneObjectsDestroyed;                     // 7
    // Passed by non-const reference, so subscribers can write into the one context that all of
    // them are given in turn.
    CallbackArray<UnusedAssetMarkingContext&> unusedAssetMarking;   // 8
    CallbackArray<> sceneSwitch;                                    // 9
    CallbackArray<int> sceneUnloaded;                               // 10
    CallbackArray<> loadingThreadWake;                              // 11
    CallbackArray<> afterFirstActivation;                           // 12
    CallbackArray<> initializedEngineNoGraphics;                    // 13
    CallbackArray<> didCreateGfxDevice;                             // 14
    CallbackArray<> initializedEngineGraphics;                      // 15
    CallbackArray<> afterPlayerInitEngineGraphics;                  // 16
    CallbackArray<int, LoadedObjectQueue&, int> beforeSceneAwake;   // 17
    CallbackArray<int, LoadedObjectQueue&, int> afterSceneAwake;    // 18
    // A function for this event is either void(int, int) or void(void*, int, int); the second form
    // gets its user data first.
    CallbackArray<int, int> activeSceneChanged;                     // 19
    CallbackArray<GameObject&> rootAddedToScene;                    // 20
    CallbackArray<int, int> scenesMerged;                           // 21
    CallbackArray<MonoScriptCache*> scriptCacheCreated;             // 22
    CallbackArray<> clearScriptMethodCaches;                        // 23
    CallbackArray<> scriptingDomainLoaded;                          // 24
    CallbackArray<> didLoadScriptingRuntime;                        // 25
    CallbackArray<> exitPlayMode;                                   // 26
    CallbackArray<> lightProbesChanged;                             // 27
    CallbackArray<> audioConfigurationChanged;                      // 28
    CallbackArray<> resetAudioClocks;                               // 29
    CallbackArray<bool> playerPauseChanged;                         // 30
    CallbackArray<> suppressGUI;                                    // 31
    CallbackArray<> didReceiveLowMemory;                            // 32
    CallbackArray<> playerShutdown;                                 // 33
    CallbackArray<> restoreGUI;                                     // 34
    CallbackArray<int, uint64_t, uint64_t> analyticsSessionChanged; // 35
    CallbackArray<Camera&> cameraWillRenderStandalone;              // 36
    CallbackArray<> beforeRender;                                   // 37
    CallbackArray<> graphicsResourcesReleased;                      // 38
    CallbackArray<> applicationLoad;                                // 39
    CallbackArray<Camera&> beforeCameraCulling;                     // 40
    // Unlike the event before culling, this one also hands over the results, and subscribers may
    // change them for those called later.
    CallbackArray<Camera&, CullResults&> afterCameraCulling;        // 41
    CallbackArray<Camera&> cameraWillRender;                        // 42
    CallbackArray<> graphicsResourcesRecreated;                     // 43
    CallbackArray<> beforeFirstSceneLoad;                           // 44
    // The report is const: subscribers read it, and one that needs it after the call has to copy
    // what it wants.
    CallbackArray<const SceneVisibilityReport&> visibilityReport;   // 45
    // Giving a claimed slot arguments of its own moves no later member, while inserting a new
    // member between others would shift all that follow.
    CallbackArray<> unassigned46;                                   // 46
    CallbackArray<> unassigned47;                                   // 47
    CallbackArray<> unassigned48;                                   // 48
    CallbackArray<> unassigned49;                                   // 49
    CallbackArray<> unassigned50;                                   // 50
    CallbackArray<> unassigned51;                                   // 51
    CallbackArray<> unassigned52;                                   // 52
    CallbackArray<> unassigned53;                                   // 53
    // LogEntry and LogType are the reason for including LogAssert.h here.
    CallbackArray<const LogEntry&, LogType, bool> log;              // 54
    CallbackArray<> unassigned55;                                   // 55
    CallbackArray<> unassigned56;                                   // 56
    CallbackArray<> unassigned57;                                   // 57
    CallbackArray<> unassigned58;                                   // 58
    CallbackArray<bool> loadingIntegration;                         // 59
    CallbackArray<int> gfxDeviceEvent;                              // 60

    // Bind the result to a reference: the struct can be copied, and registrations made in a copy
    // would not reach this record.
    static EngineCallbacks& Get();
};
