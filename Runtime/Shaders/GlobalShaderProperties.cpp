/*
 * Owns one reference to a single sheet through a file-level pointer: the registered callbacks make
 * the sheet and let it go, and the getter hands out the bare pointer without adding a reference.
 */
#include "Runtime/Shaders/GlobalShaderProperties.h"

#include "Runtime/Core/Utilities/RuntimeInitialize.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
ShaderPropertySheet* s_GlobalProperties = nullptr;

RegisterRuntimeInitializeAndCleanup s_GlobalPropertiesRegistration([](void*) { CreateGlobalShaderProperties(); },
                                                                   [](void*) { DestroyGlobalShaderProperties(); }, 1);
} // namespace

ShaderPropertySheet* GetGlobalShaderProperties()
{
    return s_GlobalProperties;
}

void CreateGlobalShaderProperties()
{
    if (s_GlobalProperties == nullptr)
        s_GlobalProperties = CORVA_NEW(ShaderPropertySheet, kMemShader)(kMemShader);
}

void DestroyGlobalShaderProperties()
{
    if (s_GlobalProperties != nullptr)
    {
        // The global pass context took the sheet; it takes the next one made.
        ShaderPassContext& context = GetGlobalShaderPassContext();
        // A context that was given another sheet keeps it; only a pointer to the sheet about to be
        // released is cleared.
        if (context.properties == s_GlobalProperties)
            context.properties = nullptr;
        s_GlobalProperties->Release();
    }
    s_GlobalProperties = nullptr;
}
