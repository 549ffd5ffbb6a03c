#include "Runtime/Shaders/ShaderPassContext.h"

#include "Runtime/Shaders/GlobalShaderProperties.h"

ShaderPassContext& GetGlobalShaderPassContext()
{
    static ShaderPassContext s_Context;
    // The global properties may be made after the context.
    if (s_Context.properties == nullptr)
        s_Context.properties = GetGlobalShaderProperties();
    return s_Context;
}
