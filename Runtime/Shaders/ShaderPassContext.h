#pragma once

#include "Runtime/Shaders/ShaderKeywords.h"

#include <cstdint>

class ShaderPropertySheet;

// The keyword and property state a pass is applied with.
struct ShaderPassContext
{
    uint32_t header = 0;
    ShaderKeywordSet keywords;
    // The global shader properties unless a caller gives its own.
    const ShaderPropertySheet* properties = nullptr;
    // Off: a pass sets only the stencil reference, not the stencil state.
    uint8_t setStencilState = 1;
    // On: draws are recorded on several threads, so nothing is removed at draw time.
    uint8_t jobifiedRendering = 0;
    // On while a command buffer executes.
    uint8_t insideCommandBuffer = 0;
};

// The process-wide context, made at start-up.
ShaderPassContext& GetGlobalShaderPassContext();
