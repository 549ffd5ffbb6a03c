/*
 * Sets up the type registry, message handler, graphics limits and a device once, then loads every
 * input as an image against that shared state.
 */
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/ImageLoadExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    // Loaded textures upload to a device that records nothing.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 16384;
    caps.npot = 2;
    // Static, since SetGfxDevice receives its address and the device has to outlive this function
    // for the loads that follow.
    static RecordingGfxDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    imageloadfuzz::ExerciseImageLoad(data, size);
    return 0;
}
