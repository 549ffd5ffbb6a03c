/*
 * Brings up once the parts of the engine that fonts need, namely types, messages, class hooks and
 * a recording graphics device, then runs the font exercise on each input.
 */
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "fuzz/FontExercise.h"
#include "fuzz/FuzzSupport.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    // Follows class registration, so the registered types are there to receive indices.
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    ClassImplementation::Find(&TypeRecords::Texture)->initializeHook();
    ClassImplementation::Find(&TypeRecords::TextRendering_Font)->initializeHook();
    GetGraphicsCaps().maxTextureSize = 1024;
    for (bool& supported : GetGraphicsCaps().supportsTextureFormat)
        supported = true;
    // Static because the engine keeps using this pointer after the function returns.
    static RecordingGfxDevice device;
    SetGfxDevice(&device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fontfuzz::Exercise(data, size);
    return 0;
}
