/*
 * Compresses a whole buffer into one LZ4 block, with a size bound for allocating the destination
 * beforehand.
 */
#include "Runtime/VirtualFileSystem/Compression/Lz4Compressor.h"

#include <lz4.h>

namespace
{
// The largest input the LZ4 bound is defined for.
constexpr size_t kLz4MaxInputSize = 2113929216;
} // namespace

size_t Lz4Compressor::GetMaxCompressedSize(size_t size) const
{
    if (size > kLz4MaxInputSize)
        return 0;
    // Covers data that does not shrink: 1000 bytes give 1000 + 3 + 16 = 1019.
    return size + size / 255 + 16;
}

bool Lz4Compressor::Compress(const void* source, size_t sourceSize, void* destination, size_t& destinationSize)
{
    // Both sizes must fit the int casts below.
    if (sourceSize > kMaxCompressionBufferSize || destinationSize > kMaxCompressionBufferSize)
        return false;
    const int written = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                             static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    // LZ4 returns 0 when the block does not fit.
    destinationSize = written > 0 ? static_cast<size_t>(written) : 0;
    return written > 0;
}
