#pragma once

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

// Compression codes as stored in archive headers and block lists.
enum CompressionType : int32_t
{
    kCompressionNone = 0,
    kCompressionLzma = 1,
    kCompressionLz4 = 2,
    kCompressionLz4HC = 3, // LZ4 block format, compressed at high ratio
};

// LZ4 works on int sizes; anything above this is refused outright.
constexpr size_t kMaxCompressionBufferSize = 2147483646;

// Decompressors hold no state of their own; a streamed decompression keeps
// its state in a context that belongs to one decompression at a time.
class IDecompressor
{
public:
    IDecompressor() = default;
    IDecompressor(const IDecompressor&) = delete;
    IDecompressor& operator=(const IDecompressor&) = delete;
    virtual ~IDecompressor() = default;

    virtual int32_t GetCompressionType() const = 0;
    // One-shot: sizes go in as capacities and come back as the bytes used.
    virtual bool Decompress(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize) = 0;
    // Creates a context when given null, else resets the one given for reuse.
    // outputSize is the most the stream is asked to produce: a decoder keeps
    // no more history than that, whatever the stream's header asks for.
    virtual bool CreateStreamContext(void*& context, uint64_t outputSize) = 0;
    virtual void ReleaseStreamContext(void* context) = 0;
    // One step; finish tells the decoder that no input follows the source
    // given and the destination ends the stream.
    virtual bool DecompressStream(void* context, const void* source, size_t& sourceSize, void* destination,
                                  size_t& destinationSize, bool finish) = 0;
};

// The most that compressedSize bytes of the type can decode to, so that a
// size read from a file is checked before anything is sized by it: LZ4
// expands at most 255 times and only within its int sizes; LZMA at best
// codes a 273-byte repeat in about 0.3 bits, some 7,100 bytes for each
// input byte. Stored data is its own size; unknown types decode to nothing.
uint64_t GetMaxDecompressedSize(int32_t compressionType, uint64_t compressedSize);

// Null for code 0 (stored data) and, with an error, for codes this build
// cannot decode. The caller frees the object with the label given.
IDecompressor* CreateDecompressor(int32_t compressionType, MemLabel label);
