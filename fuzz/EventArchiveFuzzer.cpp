/*
 * Creates the file system once at start-up, because the event-archive exercise run on each input
 * needs it.
 */
#include "fuzz/EventArchiveExercise.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    CreateFileSystem();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseEventArchive(data, size);
    return 0;
}
