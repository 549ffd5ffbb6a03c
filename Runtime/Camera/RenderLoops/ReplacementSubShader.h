#pragma once

#include "Runtime/Camera/RenderLoops/CullRenderData.h"

class Shader;
class SharedMaterialData;

// The subshader to draw a material slot with: without a replacement shader
// the shader's active one; with a tag of 0 or less subshader 0; else the
// first subshader of the replacement whose tag has the value the material's
// override, or else the shader's active subshader, gives for the tag. -1
// when there is no value or no match.
int ChooseReplacementSubShader(const Shader& shader, const ReplacementShader& replacement,
                               const SharedMaterialData& material);
