#include "fuzz/PropertyListExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExercisePropertyList(data, size);
    return 0;
}
