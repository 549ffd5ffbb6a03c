/*
 * Brings the engine up once per process, then hands each input to guiskinfuzz::Exercise. The type
 * system comes first, followed by the file and read services, the GUI module, the scripting
 * runtime and a MonoManager that is given the engine image's name. Later inputs run on the state
 * built here, so the entry point does no set-up of its own.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/GUISkinExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    CreateFileSystem();
    CreateAsyncReadManager();
    // The serializer's style row exists only with the GUI module present
    // when the runtime starts.
    CreateIMGUIModule();
    // Set before the runtime starts, so it already applies to exceptions raised during start-up.
    SetScriptingExceptionsFatal(false);
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        return 1;
    InitializeBehaviourManagers();
    ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
    GetMessageHandler().ResolveCallbacks();
    MonoManager* scripts = static_cast<MonoManager*>(
        CreateObjectFromType(MonoManager::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The image name must be in the list before AfterLoad runs on the manager.
    scripts->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    scripts->AfterLoad(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    guiskinfuzz::Exercise(data, size);
    return 0;
}
