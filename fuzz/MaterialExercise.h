#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// Outside bytes as a stored Material after one mode byte (bit 0: the
// byte-swapped reader; bit 1: the given shader replaces the stored one). The
// material is read, loaded, used through its setters, getters, checksum and
// acquisition, then written: nothing crashes or reads past the data, the
// runtime record is ready whenever a shader with runtime data is set, and
// what was written reads back whole and writes the same bytes again.
namespace materialexercise
{
inline void Check(bool holds)
{
    if (!holds)
        std::abort();
}

inline Material* NewMaterial()
{
    Object* object = CreateObjectFromType(&TypeRecords::Material, 0, kMemBaseObject, kCreateObjectDefault);
    Check(object != nullptr);
    return static_cast<Material*>(object);
}

template <class Reader> size_t Read(Material& material, const uint8_t* data, size_t size)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader cacher(bytes);
    Reader reader;
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    material.VirtualTransfer(reader);
    return size_t(reader.GetCacheReader().End());
}

inline void Write(Material& material, dynamic_array<uint8_t>& bytes)
{
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    material.VirtualTransfer(writer);
    writer.GetCacheWriter().CompleteWriting();
}

inline SerializedProperty ExerciseProperty(const char* name, int32_t type, float value)
{
    SerializedProperty property;
    property.m_Name = name;
    property.m_Type = type;
    for (float& component : property.m_DefValue)
        component = value;
    return property;
}

// A built shader of the given properties with one forward pass of GLSL ES 3
// programs (type 4) whose depth write is the "_ZWrite" property.
inline Shader* MakeExerciseShader(const char* name, const std::vector<SerializedProperty>& properties)
{
    Shader* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    Check(shader != nullptr);
    SerializedShader& parsed = *shader->GetParsedForm();
    parsed.m_Name = name;
    for (const SerializedProperty& property : properties)
        parsed.m_PropInfo.m_Props.push_back(property);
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
    parsed.m_SubShaders.emplace_back().m_Passes.push_back(pass);
    shader->PrepareAfterLoad();
    shader->AfterLoad(0);
    return shader;
}
} // namespace materialexercise

inline void ExerciseMaterial(Shader* shader, const uint8_t* data, size_t size)
{
    using namespace materialexercise;
    if (size == 0)
        return;
    const uint8_t mode = data[0];
    Material* material = NewMaterial();
    // A cut read ends with its logged error; the position it reports may lie past the end.
    if ((mode & 1) != 0)
        Read<BinaryStreamReaderSwapped>(*material, data + 1, size - 1);
    else
        Read<BinaryStreamReader>(*material, data + 1, size - 1);
    if ((mode & 2) != 0 && shader != nullptr)
        material->SetShader(shader);
    else
        material->AfterLoad(0);
    Check(material->GetSharedMaterialData() != nullptr);
    const Shader* used = material->GetShader();
    if (used != nullptr && used->GetRuntimeShader() != nullptr)
        Check(material->GetSharedMaterialData()->IsReady());

    // Every saved name through the getters and setters.
    const CorvaPropertySheet saved = material->GetSavedProperties();
    for (const auto& entry : saved.m_Floats)
        material->SetFloat(entry.first, material->GetFloat(entry.first) + 1.0f);
    for (const auto& entry : saved.m_Colors)
        material->SetColor(entry.first, material->GetColor(entry.first));
    for (const auto& entry : saved.m_TexEnvs)
    {
        material->SetTextureScaleOffsetComponent(entry.first, int(mode >> 2) % 5, 2.0f);
        material->GetTexture(entry.first);
    }
    material->ComputeCRC();
    material->GetRenderQueue();
    SharedMaterialData* held = material->AcquireSharedMaterialData();
    ShaderPassContext context;
    const ShaderKeywordSet keywords = context.keywords;
    for (int pass = 0; pass < material->GetPassCount(); ++pass)
        material->SetPass(pass, context, 0);
    Check(context.keywords == keywords);
    material->InvalidateProperties();
    held->Release();

    dynamic_array<uint8_t> first(kMemTempAlloc);
    Write(*material, first);
    Material* again = NewMaterial();
    Check(Read<BinaryStreamReader>(*again, first.data(), first.size()) == first.size());
    dynamic_array<uint8_t> second(kMemTempAlloc);
    Write(*again, second);
    Check(first.size() == second.size() && std::memcmp(first.data(), second.data(), first.size()) == 0);
    DestroySingleObject(again);
    DestroySingleObject(material);
}
