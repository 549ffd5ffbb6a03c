#include "fuzz/GameSaveExercise.h"
#include "fuzz/SpriteToolkitFuzzStart.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The progress store writes under the persistent data path: a private
    // home, never the user's own.
    std::string home = (std::filesystem::temp_directory_path() / "game-save-fuzz-XXXXXX").string();
    if (mkdtemp(home.data()) == nullptr || setenv("HOME", home.c_str(), 1) != 0 || unsetenv("XDG_DATA_HOME") != 0)
        std::abort();
    spritetoolkitfuzz::StartToolkitRuntime();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseGameSaveAndProgress(data, size);
    return 0;
}
