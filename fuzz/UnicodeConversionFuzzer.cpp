/*
 * Hands each fuzzer input to ExerciseUnicodeConversion, with no set-up beforehand.
 */
#include "fuzz/UnicodeConversionExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseUnicodeConversion(data, size);
    return 0;
}
