#pragma once

#include "Runtime/GI/TexEnvData.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>

// The default texture of each texture dimension and the texture-property slot
// that a sheet's texture property without a texture falls back to. They
// start empty (texture 0, declared dimension any, no default name); the
// built-in textures fill them at graphics start-up.
namespace builtintex
{
// Dimensions 0 (none) to 6 (cube array).
constexpr int kDefaultTexEnvCount = 7;

// The default texture of the dimension; 0 for a dimension outside 0-6.
TextureID GetDefaultTextureID(int32_t dimension);
void SetDefaultTextureID(int32_t dimension, TextureID texture);
// The slot of the dimension; the seven lie one after another. A dimension
// outside 0-6 gets the slot of dimension 0.
TexEnvData* GetDefaultTexEnv(int32_t dimension);
} // namespace builtintex
