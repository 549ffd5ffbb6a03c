/*
 * Runs each libFuzzer input through both header paths, raw and assembled.
 */
#include "fuzz/ResponseHeaderParserExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseResponseHeaderParser(data, size);
    return 0;
}
