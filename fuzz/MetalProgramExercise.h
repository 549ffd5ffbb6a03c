#pragma once

#include "Platform/Metal/MTLLibrary.h"
#include "Runtime/GfxDevice/metal/GpuProgramMetal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// The input is a Metal program blob. Without GL: the blob is read, the
// dialect's header of its source (and of the whole input, and of the text
// of the input read as a compute blob) is read, and the
// input's bytes as floats go through every value conversion.
inline void ExerciseMetalProgram(const uint8_t* data, size_t size)
{
    const auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const auto readHeader = [&](const char* text, size_t length)
    {
        metal::MetalShaderHeader header;
        core::string error(kMemTempAlloc);
        if (!metal::ParseMetalShaderHeader(text, length, header, error))
        {
            check(!error.empty());
            return;
        }
        check(!header.entries.empty() && header.bodyOffset <= length);
        for (const metal::MetalShaderEntry& entry : header.entries)
            check(!entry.name.empty() && entry.name.size() <= metal::kMetalMaxNameLength);
        for (const metal::MetalShaderBuffer& buffer : header.buffers)
        {
            check(buffer.index < 31);
            for (const metal::MetalShaderMember& member : buffer.members)
                check(member.offset < buffer.size);
        }
        for (const metal::MetalShaderTexture& texture : header.textures)
            check(texture.textureIndex < 32 && texture.samplerIndex < 16);
    };

    MetalProgramBlob blob;
    const MetalProgramBlobResult result = ParseMetalProgramBlob(data, size, blob);
    if (result == kMetalProgramBlobValid)
    {
        const char* begin = reinterpret_cast<const char*>(data);
        check(blob.entryName > begin && blob.source > blob.entryName);
        check(blob.source + blob.sourceLength == begin + size);
        check(std::memchr(blob.entryName, '\0', size_t(blob.source - blob.entryName)) != nullptr);
        readHeader(blob.source, blob.sourceLength);
    }
    else
        check(blob.source == nullptr && blob.entryName == nullptr);
    readHeader(reinterpret_cast<const char*>(data), size);

    // As a compute blob: the text before the threadgroup size.
    size_t textLength = 0;
    uint32_t threads[3] = {};
    if (ParseMetalComputeBlob(data, size, textLength, threads))
    {
        check(textLength + 12 == size);
        readHeader(reinterpret_cast<const char*>(data), textLength);
    }
    else
        check(size < 12);

    const uint32_t count = uint32_t(std::min<size_t>(size / 4, 64));
    float values[64];
    if (count != 0)
        std::memcpy(values, data, size_t(count) * 4);
    uint8_t out[64 * 4 + 1];
    for (int32_t type = 0; type <= 5; ++type)
    {
        out[ValueBytesMetal(type, count)] = 0x5A;
        check(ConvertValuesMetal(type, values, count, out) == ValueBytesMetal(type, count));
        check(out[ValueBytesMetal(type, count)] == 0x5A);
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        const uint16_t half = FloatToHalfMetal(values[i]);
        check(std::isnan(values[i]) == ((half & 0x7C00) == 0x7C00 && (half & 0x3FF) != 0));
    }
}
