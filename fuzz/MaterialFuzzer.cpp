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
Shader* s_Shader = nullptr;

SerializedProperty Property(const char* name, int32_t type, float value)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = type;
    for (float& component : property.m_DefValue)
        component = value;
    return property;
}

// A shader of each property kind, with one pass whose depth write is a property.
Shader* MakeShader()
{
    Shader* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = "Fuzz/Material";
    parsed.m_PropInfo.m_Props.push_back(Property("_Color", SerializedProperty::kColor, 0.5f));
    parsed.m_PropInfo.m_Props.push_back(Property("_Tint", SerializedProperty::kVector, 2.0f));
    parsed.m_PropInfo.m_Props.push_back(Property("_Glossiness", SerializedProperty::kFloat, 0.5f));
    parsed.m_PropInfo.m_Props.push_back(Property("_ZWrite", SerializedProperty::kFloat, 1.0f));
    SerializedProperty texture = Property("_MainTex", SerializedProperty::kTexture, 0.0f);
    texture.m_DefTexture.m_TexDim = 2;
    parsed.m_PropInfo.m_Props.push_back(texture);
    SerializedPass pass;
    pass.m_Type = SerializedPass::kTypeNormal;
    pass.m_State.m_Name = "FORWARD";
    pass.m_State.zWrite = SerializedShaderFloatValue(1.0f);
    pass.m_State.zWrite.name.Init("_ZWrite");
    pass.m_ProgramMask = (1u << kProgramVertex) | (1u << kProgramFragment);
    for (int kind : {kProgramVertex, kProgramFragment})
    {
        SerializedSubProgram sub;
        sub.m_GpuProgramType = 4;
        sub.m_Code.push_back('#');
        pass.m_Programs[kind].m_SubPrograms.push_back(sub);
    }
    SerializedSubShader subShader;
    subShader.m_Passes.push_back(pass);
    parsed.m_SubShaders.push_back(subShader);
    shader->PrepareAfterLoad();
    shader->AfterLoad(0);
    return shader;
}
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
    GetGraphicsCaps().gles.programTypes[0] = 4;
    GetGraphicsCaps().gles.programTypeCount = 1;
    GetShaderGlobalMaximumLOD() = INT_MAX;
    s_Shader = MakeShader();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ExerciseMaterial(s_Shader, data, size);
    return 0;
}
