#include "Runtime/VirtualFileSystem/Compression/LzmaDecompressor.h"

#include <cstring>
#include <new>

#include <lzma/LzmaDec.h>

namespace
{
void* LzmaAlloc(void*, size_t size)
{
    // A corrupt header may ask for a huge dictionary: that fails the stream,
    // not the process.
    return AllocateWithLabel(size, kDefaultMemoryAlignment, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", 0);
}

void LzmaFree(void*, void* address)
{
    if (address != nullptr)
        FreeWithLabel(address, kMemFile);
}

ISzAlloc g_LzmaAllocator = {&LzmaAlloc, &LzmaFree};

struct LzmaStreamContext
{
    CLzmaDec decoder;
    bool initialised;
    uint64_t outputSize;
};

// The decoder never keeps a dictionary below 4 KiB.
constexpr uint32_t kMinimumDictionarySize = 1u << 12;

// The properties with the dictionary size lowered to what a stream of
// outputSize bytes can refer back to (at least the decoder's minimum). A
// stream never reaches further back than its own start, so it decodes the
// same; a corrupt header that asks for gigabytes allocates no more.
void CapDictionarySize(Byte* properties, uint64_t outputSize)
{
    const uint32_t asked = uint32_t(properties[1]) | (uint32_t(properties[2]) << 8) | (uint32_t(properties[3]) << 16) |
                           (uint32_t(properties[4]) << 24);
    uint64_t cap = outputSize < kMinimumDictionarySize ? kMinimumDictionarySize : outputSize;
    if (asked <= cap)
        return;
    for (int i = 0; i < 4; ++i)
        properties[1 + i] = Byte(cap >> (8 * i));
}
} // namespace

bool LzmaDecompressor::Decompress(const void* source, size_t& sourceSize, void* destination, size_t& destinationSize)
{
    if (sourceSize < kPropertiesSize)
        return false;
    const Byte* bytes = static_cast<const Byte*>(source);
    SizeT inputSize = sourceSize - kPropertiesSize;
    SizeT outputSize = destinationSize;
    // An empty destination may come as null; the decoder still offsets it.
    Byte noOutput;
    Byte* output = destination != nullptr ? static_cast<Byte*>(destination) : &noOutput;
    ELzmaStatus status;
    const SRes result = LzmaDecode(output, &outputSize, bytes + kPropertiesSize, &inputSize, bytes, kPropertiesSize,
                                   LZMA_FINISH_ANY, &status, &g_LzmaAllocator);
    if (result != SZ_OK)
        return false;
    sourceSize = inputSize + kPropertiesSize;
    destinationSize = outputSize;
    return true;
}

bool LzmaDecompressor::CreateStreamContext(void*& context, uint64_t outputSize)
{
    if (context == nullptr)
    {
        void* memory = AllocateWithLabel(sizeof(LzmaStreamContext), 16, kMemFile, 0, "", 0);
        LzmaStreamContext* created = new (memory) LzmaStreamContext;
        LzmaDec_Construct(&created->decoder);
        context = created;
    }
    else
    {
        LzmaStreamContext* existing = static_cast<LzmaStreamContext*>(context);
        if (existing->initialised)
            LzmaDec_Free(&existing->decoder, &g_LzmaAllocator);
        LzmaDec_Construct(&existing->decoder);
    }
    static_cast<LzmaStreamContext*>(context)->initialised = false;
    static_cast<LzmaStreamContext*>(context)->outputSize = outputSize;
    return true;
}

void LzmaDecompressor::ReleaseStreamContext(void* context)
{
    if (context == nullptr)
        return;
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    if (stream->initialised)
        LzmaDec_Free(&stream->decoder, &g_LzmaAllocator);
    FreeWithLabel(stream, kMemFile);
}

bool LzmaDecompressor::DecompressStream(void* context, const void* source, size_t& sourceSize, void* destination,
                                        size_t& destinationSize, bool finish)
{
    if (context == nullptr)
        return false;
    LzmaStreamContext* stream = static_cast<LzmaStreamContext*>(context);
    const Byte* input = static_cast<const Byte*>(source);
    size_t inputLeft = sourceSize;
    size_t consumed = 0;
    if (!stream->initialised)
    {
        if (inputLeft < kPropertiesSize)
            return false;
        Byte properties[kPropertiesSize];
        std::memcpy(properties, input, kPropertiesSize);
        CapDictionarySize(properties, stream->outputSize);
        LzmaDec_Construct(&stream->decoder);
        if (LzmaDec_Allocate(&stream->decoder, properties, kPropertiesSize, &g_LzmaAllocator) != SZ_OK)
            return false;
        LzmaDec_Init(&stream->decoder);
        stream->initialised = true;
        consumed = kPropertiesSize;
        inputLeft -= kPropertiesSize;
    }

    Byte* output = static_cast<Byte*>(destination);
    const size_t outputCapacity = destinationSize;
    size_t produced = 0;
    const ELzmaFinishMode mode = finish ? LZMA_FINISH_END : LZMA_FINISH_ANY;
    while (produced < outputCapacity)
    {
        SizeT outSize = outputCapacity - produced;
        SizeT inSize = inputLeft;
        ELzmaStatus status;
        // The decoder does pointer arithmetic on its input even when there is
        // none, so it never gets a null pointer.
        static const Byte kNoInput = 0;
        const Byte* from = inSize != 0 ? input + consumed : &kNoInput;
        const SRes result =
            LzmaDec_DecodeToBuf(&stream->decoder, output + produced, &outSize, from, &inSize, mode, &status);
        if (result != SZ_OK)
            return false;
        consumed += inSize;
        inputLeft -= inSize;
        produced += outSize;
        if (status == LZMA_STATUS_FINISHED_WITH_MARK || status == LZMA_STATUS_NEEDS_MORE_INPUT)
            break;
        if (inSize == 0 && outSize == 0)
            break;
    }
    sourceSize = consumed;
    destinationSize = produced;
    return true;
}
