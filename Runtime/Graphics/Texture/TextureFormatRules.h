#pragma once

#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// Small rules on texture formats shared by the texture classes, the image
// code and the devices. Every rule answers 0 or false for a format outside
// its tables.

// Bytes per pixel; 0 for compressed formats and values outside the tables.
int32_t GetBytesFromTextureFormat(TextureFormat textureFormat);
// width x bytes per pixel as a 32-bit product (0 for compressed formats).
int32_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat textureFormat);
// Extra bytes behind the pixels of a texture data buffer: one pixel, or 0
// for compressed formats.
int32_t GetTextureFormatPadding(TextureFormat textureFormat);

bool IsCompressedTextureFormat(TextureFormat textureFormat);
bool IsValidTextureFormat(TextureFormat textureFormat);
// 4 for the formats whose sizes round to 4 x 4 blocks, else 1.
int32_t GetTextureFormatBlockSize(TextureFormat textureFormat);
bool IsHalfFloatTextureFormat(TextureFormat textureFormat);
bool IsSingleFloatTextureFormat(TextureFormat textureFormat);

// The side a texture of this size gets on the device, under the
// capability record's non-power-of-two support.
int32_t GetGPUTextureSize(int32_t size, bool hasMipMap, TextureFormat textureFormat);
bool IsNPOTTextureAllowed(bool hasMipMap);
// The mip level of a source whose size best matches a destination (at least 0).
int32_t ChooseSourceMipLevel(int32_t sourceWidth, int32_t sourceHeight, int32_t destinationWidth,
                             int32_t destinationHeight);

// Filter modes of texture settings: 0 point, 1 bilinear, 2 trilinear. A
// format the device cannot filter linearly sets the mode to point; these take
// the settings' filter mode.
void ClampFilteringToCaps(int32_t& filterMode, TextureFormat textureFormat);
void ClampRenderTextureFilteringToCaps(int32_t& filterMode, RenderTextureFormat renderTextureFormat);

// Formats that pixels can be read back into on a renderer.
bool IsValidReadPixelsFormat(TextureFormat textureFormat, int renderer);
// The edge, in pixels, that a region is rounded to before software decompression.
int32_t GetMinimumDecodeSize(TextureFormat textureFormat);
// A compressed format that the device does not take.
bool NeedsSoftwareDecompression(TextureFormat textureFormat);
