/*
 * Passes each libFuzzer input to the texture decoding exercise, without setup.
 */
#include "fuzz/TextureDecodeExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    texturedecodefuzz::ExerciseTextureDecode(data, size);
    return 0;
}
