/*
 * Starts the toolkit runtime and input manager once, then exercises text fields with each input.
 */
#include "fuzz/SpriteToolkitFuzzStart.h"
#include "fuzz/TextFieldExercise.h"

#include "Runtime/Services/Input/InputManager.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    spritetoolkitfuzz::StartToolkitRuntime();
    InputManager::InitializeClass();
    // Must be set before the first input, since the exercise uses GetInputManager() without a null
    // test.
    SetGameManager(kManagerInputManager, static_cast<InputManager*>(CreateObjectFromType(
                                             &TypeRecords::InputManager, 0, kMemBaseObject, kCreateObjectDefault)));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    textfieldfuzz::ExerciseTextField(data, size);
    return 0;
}
