/*
 * Brings up the engine parts that texture loading uses, with a recording device in place of a real
 * one, then runs the texture exercise on each input.
 */
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/TextureAssetExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    // Indices are assigned once the classes are registered, and the message handler is then set up
    // from that same registry.
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    CreateFileSystem();
    CreateAsyncReadManager();
    // Uploads of every kind go to a device that records them.
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.maxTextureSize = 4096;
    caps.maxTextureArraySlices = 256;
    caps.has3DTextures = true;
    caps.shaderCaps |= kShaderCaps2DArray | kShaderCapsCubeArray;
    caps.npot = 1;
    // Static because the device is handed over by address and must outlive this function.
    static RecordingGfxDevice device;
    device.recording = false;
    SetGfxDevice(&device);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    texturefuzz::ExerciseTextureAsset(data, size);
    return 0;
}
