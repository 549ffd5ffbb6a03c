/*
 * Brings the engine up in one function, in an order the steps depend on. Types are registered and
 * given indices before the message handler is initialized from the registry. The script image is
 * added before the scripting runtime starts, and the managers are created last, through the type
 * system. If the image cannot be added or the runtime does not start, the process aborts.
 */
#pragma once

// The engine as the sprite toolkit's fuzz targets run it: the object model,
// the renderer classes and physics started, the game's script image in a
// scripting runtime and a recording device installed.

#include "Game/Scripts/GameScriptsImage.h"
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/GameManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Mono/ManagedAttributeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsManager2D.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "fuzz/FuzzSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <cstdlib>

namespace spritetoolkitfuzz
{
// Call it once per process: apart from the 2D physics interface, nothing tests for earlier set-up,
// and a second call would create the managers again.
inline void StartToolkitRuntime()
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    InitializeBehaviourManagers();
    // Created only when no step above has installed one, so an existing instance is not replaced.
    if (GetIPhysics2D() == nullptr)
        SetIPhysics2D(CORVA_NEW(PhysicsManager2D, kMemPhysics2D)());
    GetTypeRegistry().CallInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
    SetScriptingExceptionsFatal(false);
    if (!AddGameScriptsImage())
        std::abort();
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        std::abort();
    // As the player's engine start makes it: without it no script's
    // required components are added with the script.
    CreateManagedAttributeManager();
    GetGraphicsCaps() = GraphicsCaps();
    // Both statics outlive the call. They are destroyed in reverse order, so the installation goes
    // before the device it points to.
    static RecordingGfxDevice device;
    device.recording = false;
    static ScopedGfxDevice installed(&device);
    MonoManager* mono = static_cast<MonoManager*>(
        CreateObjectFromType(&TypeRecords::MonoManager, 0, kMemBaseObject, kCreateObjectDefault));
    // Both names go in before AfterLoad, so that it sees the whole list.
    mono->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    mono->GetAssemblyNames().push_back(core::string(kGameScriptsImageName));
    mono->AfterLoad(0);
    SetGameManager(kManagerPhysicsManager, static_cast<PhysicsManager*>(CreateObjectFromType(
                                               &TypeRecords::PhysicsManager, 0, kMemBaseObject, kCreateObjectDefault)));
    Physics2DSettings* settings = static_cast<Physics2DSettings*>(
        CreateObjectFromType(&TypeRecords::Physics2DSettings, 0, kMemBaseObject, kCreateObjectDefault));
    // Gravity is read from these settings when the world is created, so they are reset first.
    settings->Reset();
    SetGameManager(kManagerPhysics2DSettings, settings);
    GetPhysicsManager2D()->CreateWorld(settings->GetGravity());
    settings->AfterLoad(0);
}
} // namespace spritetoolkitfuzz
