#include "fuzz/ProvisioningProfileExercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseProvisioningProfile(data, size);
    return 0;
}
