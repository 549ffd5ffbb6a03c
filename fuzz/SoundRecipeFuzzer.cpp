/*
 * Passes each libFuzzer input to the recipe check, with no setup beforehand.
 */
#include "fuzz/SoundRecipeExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseSoundRecipe(data, size);
    return 0;
}
