/*
 * Picks the decoder for a stored compression code and bounds how far compressed data can grow, so
 * a reader can check a claimed size before allocating for it.
 */
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"

#include "Runtime/Services/Logging/LogAssert.h"
#include "Runtime/VirtualFileSystem/Compression/Lz4Decompressor.h"
#include "Runtime/VirtualFileSystem/Compression/LzmaDecompressor.h"

IDecompressor* CreateDecompressor(int32_t compressionType, MemLabel label)
{
    switch (compressionType)
    {
    case kCompressionNone:
        return nullptr;
    case kCompressionLzma:
        return CORVA_NEW(LzmaDecompressor, label)();
    // High-ratio data uses the same block format, so one decoder serves both codes and reports
    // kCompressionLz4 for either.
    case kCompressionLz4:
    case kCompressionLz4HC:
        return CORVA_NEW(Lz4Decompressor, label)();
    default:
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "Decompressing this format (%d) is not supported on this platform.",
                            compressionType);
    }
}

uint64_t GetMaxDecompressedSize(int32_t compressionType, uint64_t compressedSize)
{
    constexpr uint64_t kLz4MaxExpansion = 255;
    // Above the bound above, with a margin.
    constexpr uint64_t kLzmaMaxExpansion = 8192;
    // Far beyond any real input; keeps the products below from wrapping.
    constexpr uint64_t kLargestInput = uint64_t(1) << 48;
    // With this clamp the largest product is 2^48 * 8192 = 2^61, which still fits in 64 bits.
    if (compressedSize > kLargestInput)
        compressedSize = kLargestInput;
    switch (compressionType)
    {
    case kCompressionNone:
        return compressedSize;
    case kCompressionLzma:
        return compressedSize * kLzmaMaxExpansion;
    case kCompressionLz4:
    case kCompressionLz4HC:
    {
        // For example, 100 bytes give 25,500, while 10,000,000 would give 2,550,000,000 and are
        // held to kMaxCompressionBufferSize.
        const uint64_t expanded = compressedSize * kLz4MaxExpansion;
        return expanded < kMaxCompressionBufferSize ? expanded : kMaxCompressionBufferSize;
    }
    default:
        return 0;
    }
}
