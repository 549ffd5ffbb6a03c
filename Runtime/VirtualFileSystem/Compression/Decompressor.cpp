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
    case kCompressionLz4:
    case kCompressionLz4HC:
        return CORVA_NEW(Lz4Decompressor, label)();
    default:
        CORVA_REPORT_RETURN(nullptr, kLogModeError, "Decompressing this format (%d) is not supported on this platform.",
                            compressionType);
    }
}
