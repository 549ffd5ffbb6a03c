#pragma once

#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// Fills levels 1 and up of the packed mip chain that starts at data from
// level 0 (depth 1 for 2D images). Compressed formats keep their levels.
void CreateMipMap(uint8_t* data, int32_t width, int32_t height, int32_t depth, TextureFormat format);
