/*
 * Starts the shader runtime over a test graphics device, then reads and builds one Shader from
 * each input. The device is shared by every input, and the exercise sets its renderer again each
 * time.
 */
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ShaderBuildExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

namespace
{
RecordingGfxDevice* s_Device = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    InitializeShaderRuntime();
    s_Device = new RecordingGfxDevice();
    // Nothing here looks at recorded calls, so recording stays off for the whole run.
    s_Device->recording = false;
    SetGfxDevice(s_Device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseShaderBuild(*s_Device, data, size);
    return 0;
}
