/*
 * Hands each input from libFuzzer unchanged to the assembly exercise.
 */
#include "fuzz/SubstanceKitExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseSubstanceAssembly(data, size);
    return 0;
}
