#pragma once

#include <cstddef>
#include <cstdint>

// Compressors hold no state of their own.
class ICompressor
{
public:
    ICompressor() = default;
    ICompressor(const ICompressor&) = delete;
    ICompressor& operator=(const ICompressor&) = delete;
    virtual ~ICompressor() = default;

    virtual int32_t GetCompressionType() const = 0;
    // The largest output the compressor can produce for size input bytes.
    virtual size_t GetMaxCompressedSize(size_t size) const = 0;
    // destinationSize goes in as the capacity and comes back as the bytes written.
    virtual bool Compress(const void* source, size_t sourceSize, void* destination, size_t& destinationSize) = 0;
    virtual bool CreateStreamContext(void*& context) = 0;
    virtual void ReleaseStreamContext(void* context) = 0;
    virtual bool CompressStream(void* context, const void* source, size_t& sourceSize, void* destination,
                                size_t& destinationSize, bool finish) = 0;
};
