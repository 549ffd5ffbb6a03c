/*
 * Hands each libFuzzer input, unchanged, to the cooked-mesh exercise.
 */
#include "fuzz/CookedMeshExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    cookedmeshfuzz::ExerciseCookedMesh(data, size);
    return 0;
}
