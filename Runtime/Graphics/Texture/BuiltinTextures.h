#pragma once

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Shaders/DefaultTexEnvs.h"

#include <cstdint>

class Cubemap;
class Texture2D;
class Texture3D;

// The small textures the engine makes in code once the graphics device and
// its caps exist: neutral colours, a flat normal map, the default texture of
// each dimension, a random-rotation texture, ramps, halo, light attenuation,
// a specular lookup and the dither masks. They are made once and kept until
// engine clean-up destroys every object; the getters then answer null again
// and a later initialisation makes them anew.
namespace builtintex
{
// Makes every texture, fills the default texture-property slots and binds
// the device's built-in texture properties 0-20. Later calls return at once.
// Without a graphics device nothing is made and a later call tries again.
void InitializeBuiltinTextures();
bool AreBuiltinTexturesInitialized();

// Null before initialisation and after engine clean-up.
Texture2D* GetWhiteTexture();
Texture2D* GetBlackTexture();
Texture2D* GetAttenuationTexture();
Texture2D* GetHaloTexture();
Cubemap* GetBlackCubeTexture();

TextureID GetBlackTextureID();
TextureID GetBlackCubeTextureID();

// One texel of a texture made in code: its bytes, column, row and the size.
typedef void (*TexelFunction)(uint8_t* texel, int32_t x, int32_t y, int32_t width, int32_t height);
// A named built-in texture of one 8-bit channel (Alpha8) filled texel by
// texel and uploaded; it lives for the run like the others.
Texture2D* CreateAlpha8Texture(const char* name, int32_t width, int32_t height, TexelFunction fill);

} // namespace builtintex
