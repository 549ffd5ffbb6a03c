#include "Runtime/GfxDevice/GraphicsCaps.h"

GraphicsCaps& GetGraphicsCaps()
{
    static GraphicsCaps caps;
    return caps;
}

int32_t GetShaderLevelFromCaps(int32_t shaderCaps)
{
    return shaderCaps > 0 ? shaderCaps : 0;
}
