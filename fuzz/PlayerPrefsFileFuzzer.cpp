#include "fuzz/PlayerPrefsFileExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExercisePlayerPrefsFile(data, size);
    return 0;
}
