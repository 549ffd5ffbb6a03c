/*
 * Feeds each libFuzzer input, unchanged, to the response head check.
 */
#include "fuzz/ResponseHeadExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseResponseHead(data, size);
    return 0;
}
