#pragma once

#include "Runtime/Core/Object.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"

#include <cstdint>
#include <cstdlib>

// Outside bytes as a Shader object's data, read into a Shader and built the
// way the loader builds it, on OpenGL ES 3 taking GLSL ES 3 programs: nothing
// crashes or reads past the data, the parsed form is gone afterwards and the
// shader holds its own runtime shader or the default one.
template <class Device> void ExerciseShaderBuild(Device& device, const uint8_t* data, size_t size)
{
    device.SetRendererForTest(kRendererOpenGLES3x);
    GraphicsCaps& caps = GetGraphicsCaps();
    caps.gles.programTypes[0] = 4;
    caps.gles.programTypeCount = 1;
    Shader* shader =
        static_cast<Shader*>(CreateObjectFromType(&TypeRecords::Shader, 0, kMemBaseObject, kCreateObjectDefault));
    if (shader == nullptr)
        std::abort();
    {
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        bytes.assign(data, data + size);
        MemoryCacheReader cacher(bytes);
        BinaryStreamReader reader;
        reader.GetCacheReader().Begin(cacher, 0, bytes.size());
        shader->VirtualTransfer(reader);
        reader.GetCacheReader().End();
    }
    shader->PrepareAfterLoad();
    shader->AfterLoad(0);
    if (shader->GetParsedForm() != nullptr || shader->NeedsRebuild())
        std::abort();
    if (Tintwork::RuntimeShader* runtime = shader->GetRuntimeShader())
        if (runtime != Shader::GetDefaultRuntimeShader() && runtime->GetSubShaderCount() == 0)
            std::abort();
    DestroySingleObject(shader);
}
