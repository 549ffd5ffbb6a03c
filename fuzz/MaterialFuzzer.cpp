/*
 * Brings up the engine's types, message handling, shader runtime and a graphics device once, then
 * runs each input as a stored material. The device and the shader are kept in file statics, so
 * later inputs use the same two objects as the first.
 */
#include "Runtime/Core/Messages/MessageHandler.h"
#include "Runtime/Core/TypeSystem/ClassRegistrationList.h"
#include "Runtime/Core/TypeSystem/TypeRegistry.h"
#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/MaterialExercise.h"
#include "tests/TestSupport/RecordingGfxDevice.h"

#include <climits>

namespace
{
RecordingGfxDevice* s_Device = nullptr;
// Passed with every input but used only when bit 1 of its first byte is set: 2 or 3 selects it, 1
// does not.
Shader* s_Shader = nullptr;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    StartQuietEngine();
    RunRuntimeInitializations();
    RegisterEngineClasses();
    GetTypeRegistry().AssignRuntimeTypeIndices();
    GetMessageHandler().Initialize(GetTypeRegistry(), &TypeRecords::Object);
    InitializeShaderRuntime();
    s_Device = new RecordingGfxDevice();
    s_Device->recording = false;
    s_Device->SetRendererForTest(kRendererOpenGLES3x);
    SetGfxDevice(s_Device);
    // Type 4 is the one listed, matching the subprograms MakeExerciseShader builds, and it is
    // listed before that shader is made.
    GetGraphicsCaps().gles.programTypes[0] = 4;
    GetGraphicsCaps().gles.programTypeCount = 1;
    // The largest int, so no LOD value can exceed the limit.
    GetShaderGlobalMaximumLOD() = INT_MAX;
    using materialexercise::ExerciseProperty;
    s_Shader = materialexercise::MakeExerciseShader("Fuzz/Material",
                                                    {ExerciseProperty("_Color", SerializedProperty::kColor, 0.5f),
                                                     ExerciseProperty("_Tint", SerializedProperty::kVector, 2.0f),
                                                     ExerciseProperty("_Glossiness", SerializedProperty::kFloat, 0.5f),
                                                     ExerciseProperty("_ZWrite", SerializedProperty::kFloat, 1.0f),
                                                     ExerciseProperty("_MainTex", SerializedProperty::kTexture, 0.0f)});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseMaterial(s_Shader, data, size);
    return 0;
}
