#pragma once

#include "Runtime/Core/Math/Vector4f.h"

#include <cstdint>

// The four constants with which shaders decode a texture's high-range
// encoding (its lightmap format): 1 and 7 double-range, 2 and 5 RGBM, 4
// signed; every other value is plain. linear is the texture's stored colour
// space while the active colour space is linear, else 0.
Vector4f GetTextureDecodeValues(int32_t lightmapFormat, int32_t linear);
// The same scaled by an intensity; colorSpace is the active colour space
// (1 linear), in which the intensity itself is linearised.
Vector4f GetTextureDecodeValuesWithIntensity(int32_t lightmapFormat, int32_t linear, int32_t colorSpace,
                                             float intensity);
