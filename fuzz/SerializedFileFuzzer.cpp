/*
 * Brings up the object model, file access, audio and scripting once, then opens each input as a
 * serialized file and loads its objects. The order of the setup matters: types are registered and
 * indexed before objects are created from them, and the test images are added before the scripting
 * runtime starts. The managers made here outlive the single input.
 */
#include "Managed/CorvaEngine/CorvaEngineImage.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingRuntime.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "Runtime/Services/Behaviours/BehaviourManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SerializedFileReaderExercise.h"
#include "tests/Runtime/Mono/PersistentEventTestImage.h"
#include "tests/Runtime/Mono/ScriptFieldTestImage.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    // The exercise keeps its bytes in a memory file and loads them through the engine's own
    // reading path, so both of these must exist before the first input.
    CreateFileSystem();
    CreateAsyncReadManager();
    // Audio objects in the input load beside a started audio manager, on the
    // output that needs no device.
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    // The sweep after each input destroys whatever has a positive instance ID. Objects made during
    // setup must not have one, or the next input would run without them.
    AudioManager* audio = static_cast<AudioManager*>(
        CreateObjectFromType(AudioManager::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    audio->Reset();
    SetGameManager(kManagerAudioManager, audio);
    audio->AfterLoad(0);
    // Script components in the input get their script fields read: the
    // runtime runs with a script assembly whose classes cover every field
    // kind, and the script manager lists it.
    SetScriptingExceptionsFatal(false);
    Nakri::AddImage(ScriptFieldTests::kFieldImageName, &ScriptFieldTests::RegisterScriptFieldImage);
    AddCorvaEngineClasses(&EventTests::RegisterEventEngineClasses);
    Nakri::AddImage(EventTests::kEventImageName, &EventTests::RegisterEventTestImage);
    const char* const arguments[] = {""};
    if (!InitializeScriptingRuntime("/bundle/Data/Managed", "/bundle/Data/Managed", 1, arguments))
        return 1;
    InitializeBehaviourManagers();
    ClassImplementation::Find(&TypeRecords::MonoBehaviour)->initializeHook();
    GetMessageHandler().ResolveCallbacks();
    MonoManager* scripts = static_cast<MonoManager*>(
        CreateObjectFromType(MonoManager::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    // The list is filled before AfterLoad, and the two test names are the same constants their
    // images were added under above.
    scripts->GetAssemblyNames().push_back(core::string(kCorvaEngineImageName));
    scripts->GetAssemblyNames().push_back(core::string(ScriptFieldTests::kFieldImageName));
    scripts->GetAssemblyNames().push_back(core::string(EventTests::kEventImageName));
    scripts->AfterLoad(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // With no persistent manager installed, the exercise makes one for this input and tears it
    // down afterwards, so its file state does not carry over.
    ExerciseSerializedFileReader(data, size);
    return 0;
}
