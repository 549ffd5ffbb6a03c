#pragma once

#include "Runtime/Graphics/Image/Image.h"

#include <cstdint>

// Filling a larger image around a smaller one placed in its first rows and
// columns.

// Copies the block rows of a compressed image into a destination with wider
// rows and possibly more block rows; zeroFill clears the rest. Nothing
// happens when the destination is smaller than the source.
void CopyCompressedImagePadded(TextureFormat textureFormat, const uint8_t* source, int32_t sourceWidth,
                               int32_t sourceHeight, uint8_t* destination, int32_t destinationWidth,
                               int32_t destinationHeight, bool zeroFill);

// The first usedWidth x usedHeight pixels are valid: the last valid column is
// repeated to the end of the valid rows, and the last valid row to the end of
// the image. Nothing happens for used sizes outside 1 to the image's size.
void RepeatImageEdges(const ImageReference& image, int32_t usedWidth, int32_t usedHeight);
