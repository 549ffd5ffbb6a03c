/*
 * Offers LZ4 through the ICompressor interface, with the work done by Compress on whole buffers.
 */
#pragma once

#include "Runtime/VirtualFileSystem/Compression/Compressor.h"
#include "Runtime/VirtualFileSystem/Compression/Decompressor.h"

// One LZ4 block at the default acceleration; no streamed compression.
class Lz4Compressor : public ICompressor
{
public:
    int32_t GetCompressionType() const override { return kCompressionLz4; }
    size_t GetMaxCompressedSize(size_t size) const override;
    bool Compress(const void* source, size_t sourceSize, void* destination, size_t& destinationSize) override;
    // Leaves context untouched; the false tells callers to gather the whole input and use Compress
    // instead.
    bool CreateStreamContext(void*&) override { return false; }
    void ReleaseStreamContext(void*) override {}
    bool CompressStream(void*, const void*, size_t&, void*, size_t&, bool) override { return false; }
};
