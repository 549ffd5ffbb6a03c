#pragma once

#include "Runtime/GfxDevice/GpuProgramParameters.h"

class ShaderPropertySheet;

// Values for a pass's program parameters: the material's sheet, then the
// pass context's (the global properties), then the device's built-in values.
class PassPropertyLookup : public ShaderPropertyLookup
{
public:
    PassPropertyLookup(const ShaderPropertySheet* material, const ShaderPropertySheet* global)
        : m_Material(material), m_Global(global)
    {
    }

    ShaderValueLookup FindValue(ShaderParamKind kind, int32_t nameID) const override;
    ShaderTextureLookup FindTexture(int32_t nameID, int32_t dimension) const override;
    ShaderBufferLookup FindBuffer(int32_t nameID) const override;

private:
    const ShaderPropertySheet* m_Material;
    const ShaderPropertySheet* m_Global;
};
