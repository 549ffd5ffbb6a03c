/*
 * Resolves a material slot to a subshader index through early returns, so the tag lookup runs only
 * with a replacement shader and a positive tag.
 */
#include "Runtime/Camera/RenderLoops/ReplacementSubShader.h"

#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

int ChooseReplacementSubShader(const Shader& shader, const ReplacementShader& replacement,
                               const SharedMaterialData& material)
{
    if (replacement.shader == nullptr)
        return shader.GetActiveSubShaderIndex();
    if (replacement.tag <= 0)
        return 0;
    ShaderTagID value = material.GetTagOverride(replacement.tag);
    // Zero stands for no value, so a nonzero material override wins and the shader is not asked.
    if (value == 0 && shader.GetRuntimeShader() != nullptr)
        value = shader.GetRuntimeShader()->GetTag(replacement.tag, true);
    if (value == 0)
        return -1;
    return replacement.shader->FindSubShaderWithTag(replacement.tag, value);
}
