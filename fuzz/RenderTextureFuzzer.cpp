#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/RenderTextureExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    GetTypeRegistry().CallInitializeClassHooks();
    static RecordingGfxDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    RenderTexture::InitializeSurfaceOwnerMap();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    rendertexturefuzz::ExerciseRenderTexture(data, size);
    return 0;
}
