#pragma once

#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"

// Raw LZMA streams preceded by the 5 property bytes (the properties byte and
// the little-endian dictionary size); no size field, no end marker needed.
class LzmaDecompressor : public IDecompressor
{
public:
    static constexpr size_t kPropertiesSize = 5;

    int32_t GetCompressionType() const override { return kCompressionLzma; }
    bool Decompress(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override;
    bool CreateStreamContext(void*& context, uint64_t outputSize) override;
    void ReleaseStreamContext(void* context) override;
    bool DecompressStream(void* context, const void* source, size_t& sourceSize, void* destination,
                          size_t& destinationSize, bool finish) override;
};
