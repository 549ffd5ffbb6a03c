/*
 * Starts the engine and then the scripting runtime once per process, and passes each libFuzzer
 * input to the sprite geometry exercise, which allocates managed objects and so needs that
 * runtime. A failed start aborts instead of running inputs without it.
 */
#include "Game/Scripts/GameScriptsImage.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SpriteGeometryExercise.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    GetTypeRegistry().CallInitializeClassHooks();
    GetMessageHandler().ResolveCallbacks();
    // With exceptions not fatal, one raised by an input can come back through RunGuarded, where
    // the exercise tests for it.
    SetScriptingExceptionsFatal(false);
    if (!AddGameScriptsImage())
        std::abort();
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    spritegeometryfuzz::ExerciseSpriteGeometry(data, size);
    return 0;
}
