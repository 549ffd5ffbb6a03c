/*
 * Sets up the engine and its class registry once per process, then runs the sprite exercise on
 * each libFuzzer input.
 */
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SpriteExercise.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    // Sprites and their textures are objects: the classes must be registered.
    RunRuntimeInitializations();
    // The order matters: indices are assigned once the classes are registered, and the message
    // handler is initialized from that registry.
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    spritefuzz::ExerciseSprite(data, size);
    return 0;
}
