#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MetalProgramExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseMetalProgram(data, size);
    return 0;
}
