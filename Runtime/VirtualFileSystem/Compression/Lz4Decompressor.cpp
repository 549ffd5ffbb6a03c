#include "Runtime/VirtualFileSystem/Compression/Lz4Decompressor.h"

#include <lz4.h>

bool Lz4Decompressor::Decompress(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize)
{
    if (sourceSize > kMaxCompressionBufferSize || destinationSize > kMaxCompressionBufferSize)
        return false;
    // Empty buffers may come as null; the decoder still offsets them.
    char none = 0;
    const char* input = source != nullptr ? static_cast<const char*>(source) : &none;
    char* output = destination != nullptr ? static_cast<char*>(destination) : &none;
    const int produced =
        LZ4_decompress_safe(input, output, static_cast<int>(sourceSize), static_cast<int>(destinationSize));
    // A negative result is a corrupt block; the size then counts nothing.
    destinationSize = produced > 0 ? static_cast<size_t>(produced) : 0;
    return produced > 0;
}
