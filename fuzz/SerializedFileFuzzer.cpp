#include "Platform/SoundKit/SoundKitTesting.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Services/AsyncReads/AsyncReadManager.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SerializedFileReaderExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    CreateFileSystem();
    CreateAsyncReadManager();
    // Audio objects in the input load beside a started audio manager, on the
    // output that needs no device.
    soundkit::SetDefaultOutputForTests(FMOD_OUTPUTTYPE_LOOPBACK);
    AudioManager* audio = static_cast<AudioManager*>(
        CreateObjectFromType(AudioManager::GetTypeStatic(), 0, kMemBaseObject, kCreateObjectDefault));
    audio->Reset();
    SetGameManager(kManagerAudioManager, audio);
    audio->AfterLoad(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseSerializedFileReader(data, size);
    return 0;
}
