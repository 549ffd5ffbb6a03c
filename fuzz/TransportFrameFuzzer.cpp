/*
 * Hands each fuzzer input to ExerciseTransportFrame, with no set-up beforehand.
 */
#include "fuzz/TransportFrameExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseTransportFrame(data, size);
    return 0;
}
