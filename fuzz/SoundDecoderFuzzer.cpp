/*
 * Passes each libFuzzer input to the decoder exercise, which makes its sound system on first use.
 */
#include "fuzz/SoundDecoderExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseSoundDecoders(data, size);
    return 0;
}
