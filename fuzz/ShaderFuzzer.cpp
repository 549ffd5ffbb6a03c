#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ShaderExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

namespace
{
RecordingGfxDevice* s_Device = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    // The device only answers the renderer id that picks the platform blob.
    s_Device = new RecordingGfxDevice();
    s_Device->recording = false;
    SetGfxDevice(s_Device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseShader(*s_Device, data, size);
    return 0;
}
