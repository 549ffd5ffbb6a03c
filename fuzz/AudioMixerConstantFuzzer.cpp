/*
 * Passes each input to ExerciseAudioMixerConstant, which makes its sound system itself.
 */
#include "fuzz/AudioMixerConstantExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseAudioMixerConstant(data, size);
    return 0;
}
