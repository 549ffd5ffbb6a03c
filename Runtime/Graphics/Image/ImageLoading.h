#pragma once

#include <cstddef>
#include <cstdint>

class Texture2D;

// Loads PNG (first byte 0x89) or JPEG (first byte 0xFF) bytes into the
// texture: PNG into ARGB32, JPEG into RGB24, the first file row in the
// texture's last row; then the mip chain is rebuilt and the texture
// uploaded. Bytes that do not decode make it the 8 x 8 question-mark image
// and still return true (callers rely on it), with a warning naming the
// failure; false only when the texture refuses even that. A non-zero flags
// asks to keep a compressed format, which no device here offers: it has no
// effect. markNonReadable drops the CPU copy after the upload.
bool LoadImageIntoTexture(Texture2D& texture, const uint8_t* data, size_t size, uint32_t flags, bool markNonReadable);
