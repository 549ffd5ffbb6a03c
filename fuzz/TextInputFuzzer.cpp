/*
 * Hands each libFuzzer input to the text exercise, without setup.
 */
#include "fuzz/TextInputExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseTextInput(data, size);
    return 0;
}
