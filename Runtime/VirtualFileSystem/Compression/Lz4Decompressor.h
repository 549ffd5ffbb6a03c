#pragma once

#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"

// Whole LZ4 blocks only: LZ4 data cannot be decompressed in a stream.
class Lz4Decompressor : public IDecompressor
{
public:
    int32_t GetCompressionType() const override { return kCompressionLz4; }
    bool Decompress(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) override;
    bool CreateStreamContext(void*&, uint64_t) override { return false; }
    void ReleaseStreamContext(void*) override {}
    bool DecompressStream(void*, const void*, size_t&, void*, size_t&, bool) override { return false; }
};
