/*
 * Runs the runtime initialisers once; the driver exercise itself resets the graphics capabilities
 * before and after each input.
 */
#include "fuzz/FuzzSupport.h"
#include "fuzz/GLESDriverExercise.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseGLESDriver(data, size);
    return 0;
}
