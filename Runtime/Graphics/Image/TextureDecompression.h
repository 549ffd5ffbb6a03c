#pragma once

#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/Texture/TextureFormat.h"

#include <cstddef>
#include <cstdint>

// Decodes one compressed image (one mip level of one face) into rows of
// 4-byte R, G, B, A pixels, destinationRowLength pixels apart. sourceSize is
// the number of bytes behind source: an input shorter than the format needs
// is refused. destinationFormat is accepted for the callers' sake; the output
// is always four bytes per pixel. rowCount limits the rows written (pass the
// destination's height); columns never pass destinationRowLength. Answers 1 when the image
// was decoded, 0 when the format has no software decoder here or the input
// is refused (then nothing is written).
int DecompressTextureImage(TextureFormat sourceFormat, TextureFormat destinationFormat, int32_t width, int32_t height,
                           const void* source, size_t sourceSize, int32_t destinationRowLength, int32_t rowCount,
                           void* destination);

// The bytes a decode of the format reads for an image of this size; 0 for a
// format without a decoder or an empty size.
uint64_t DecompressionSourceSize(TextureFormat sourceFormat, int32_t width, int32_t height);

// The block side of an ASTC format (48-59); 0 for any other format.
int32_t ASTCBlockSide(TextureFormat format);

// One console line naming the format family that falls back to decoding.
void WarnDecompressingTextureFormat(TextureFormat textureFormat);
void WarnDecompressingGraphicsFormat(GraphicsFormat graphicsFormat);

// Converts sliceCount slices of width x height between two graphics formats.
// A block-compressed source is decoded whole into four-byte pixels (the row
// bytes and slice count are then not used); plain formats go through the
// image blit slice after slice. The caller vouches for the source's size.
void ConvertFormatSlices(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
                         void* destination, int32_t destinationRowBytes, int32_t width, int32_t height,
                         int32_t sliceCount);
// The same with tightly packed destination rows.
void ConvertFormatSlicesTight(GraphicsFormat sourceFormat, const void* source, GraphicsFormat destinationFormat,
                              void* destination, int32_t width, int32_t height, int32_t sliceCount);
