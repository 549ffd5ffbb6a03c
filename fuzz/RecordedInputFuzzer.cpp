#include "fuzz/RecordedInputExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseRecordedInput(data, size);
    return 0;
}
