#pragma once

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstdint>

// Rectangles of one image level (width W, height H, packed rows) read into
// and written from row-major colour arrays. Failures are logged as errors
// and answer false with nothing written. Reading decodes the blocks that
// cover the rectangle for the ETC, ETC2 and ASTC formats (PVRTC only as a
// whole image); the caller's data holds the level's CalculateImageSize bytes.
bool GetPixelsFromImage(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                        int32_t y, int32_t width, int32_t height, ColorRGBAf* colors);
bool GetPixels32FromImage(const uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                          int32_t y, int32_t width, int32_t height, ColorRGBA32* colors);
bool SetPixelsToImage(uint8_t* data, int32_t imageWidth, int32_t imageHeight, TextureFormat format, int32_t x,
                      int32_t y, int32_t width, int32_t height, int32_t colorCount, const ColorRGBAf* colors);
