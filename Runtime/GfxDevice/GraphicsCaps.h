#pragma once

#include "Runtime/Core/Containers/String.h"

#include <cstdint>

// What the graphics device reports about itself; empty and 0 until a device
// fills it in.
struct GraphicsCaps
{
    core::string rendererString;
    core::string versionString;
    // The shader capability value: the shader level the device supports,
    // times ten (a device of level 3.0 stores 30).
    int32_t shaderCaps = 0;
};

GraphicsCaps& GetGraphicsCaps();

// The shader level scripts see for a capability value.
int32_t GetShaderLevelFromCaps(int32_t shaderCaps);
