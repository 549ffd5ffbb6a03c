/*
 * Sets up the engine's types and messages once per process, then passes each input to
 * ExerciseAnimatorAssets.
 */
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Serialization/TypeTreeConvertingReader.h"
#include "fuzz/AnimatorAssetsExercise.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    // Indices are assigned once the classes are registered, and the message handler is then
    // initialised from that same registry.
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    RegisterBuiltinTypeTreeConversions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    animatorassetsfuzz::ExerciseAnimatorAssets(data, size);
    return 0;
}
