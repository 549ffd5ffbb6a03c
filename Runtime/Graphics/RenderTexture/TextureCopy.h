#pragma once

#include <cstdint>

class Texture;

// Texel copies between textures without a draw. Each entry checks its
// arguments (logging "Graphics.CopyTexture ..." errors, with the source's
// instance ID unless the message names the destination), copies the CPU
// pixels too when both textures keep them, then asks the device for the GPU
// copy. True when the GPU copy was requested; a refused copy copies nothing.

// The whole texture: same dimension, sizes, element and mip counts.
bool CopyTexture(Texture* src, Texture* dst);
// One element (cube face, array slice, volume slice or the single image) at
// every mip; the mips before a failing one stay copied.
bool CopyTextureElement(Texture* src, int32_t srcElement, Texture* dst, int32_t dstElement);
// One element at one mip; the two mips must have the same size.
bool CopyTextureElementMip(Texture* src, int32_t srcElement, int32_t srcMip, Texture* dst, int32_t dstElement,
                           int32_t dstMip);
// A rectangle of one element at one mip, placed at (dstX, dstY). The CPU
// pixels of compressed formats are left alone (with a warning); a depth
// source is copied only whole.
bool CopyTextureRegion(Texture* src, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t srcWidth,
                       int32_t srcHeight, Texture* dst, int32_t dstElement, int32_t dstMip, int32_t dstX, int32_t dstY);
