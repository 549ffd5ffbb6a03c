#pragma once

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/BinaryStreamWriter.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Serialization/MemoryCacheWriter.h"
#include "Runtime/Shaders/SerializedShader.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

// The data of a Shader object read the way the object reads it: its
// NamedObject part, then the shader's fields.
struct ShaderObjectRead
{
    core::string name;
    SerializedShader parsedForm;
    dynamic_array<uint8_t> decompressedBlob = dynamic_array<uint8_t>(kMemShader);
    dynamic_array<ShaderPPtr> dependencies;
    bool shaderIsBaked = false;

    static const char* GetTypeString() { return "Shader"; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(name, "m_Name");
        TransferShaderFields(transfer, parsedForm, decompressedBlob, dependencies, shaderIsBaked);
    }
};

// Reads the bytes with either stream reader; answers the position reached.
template <class Reader> uint64_t ReadShaderObject(const uint8_t* data, size_t size, ShaderObjectRead& out)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(data, data + size);
    MemoryCacheReader cacher(bytes);
    Reader reader;
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    out.Transfer(reader);
    return reader.GetCacheReader().End();
}

inline dynamic_array<uint8_t> WriteShaderObject(ShaderObjectRead& shader)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter cacher(bytes);
    BinaryStreamWriter writer;
    writer.GetCacheWriter().Begin(cacher);
    shader.Transfer(writer);
    writer.GetCacheWriter().CompleteWriting();
    return bytes;
}

// Outside bytes as a Shader object's data, read in both byte orders with
// the running device's renderer taken from the first byte (none, OpenGL ES
// 2 and 3, Metal, OpenGL core): nothing crashes or reads past the data; a
// kept platform blob holds an entry table that fits it; and what was read,
// written and read again writes the same bytes (a reader and the writer
// agree on the layout).
template <class Device> void ExerciseShader(Device& device, const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    const int renderers[] = {kRendererNull, kRendererOpenGLES20, kRendererOpenGLES3x, kRendererMetal,
                             kRendererOpenGLCore};
    device.SetRendererForTest(size != 0 ? renderers[data[0] % 5] : kRendererNull);
    for (int order = 0; order < 2; ++order)
    {
        ShaderObjectRead shader;
        if (order == 0)
            ReadShaderObject<BinaryStreamReader>(data, size, shader);
        else
            ReadShaderObject<BinaryStreamReaderSwapped>(data, size, shader);
        const dynamic_array<uint8_t>& blob = shader.decompressedBlob;
        check(blob.size() <= kMaxDecompressedShaderBlobSize);
        if (!blob.empty())
        {
            uint32_t count = 0;
            check(blob.size() >= 4);
            std::memcpy(&count, blob.data(), 4);
            check(4 + 8 * uint64_t(count) <= blob.size());
            for (uint32_t i = 0; i < count; ++i)
            {
                uint32_t entry[2];
                std::memcpy(entry, blob.data() + 4 + 8 * uint64_t(i), 8);
                check(uint64_t(entry[0]) + entry[1] <= blob.size());
            }
        }
        // Written, the record has no platform tables; read again it writes
        // the same bytes.
        const dynamic_array<uint8_t> first = WriteShaderObject(shader);
        ShaderObjectRead again;
        check(ReadShaderObject<BinaryStreamReader>(first.data(), first.size(), again) == first.size());
        check(again.decompressedBlob.empty());
        check(again.shaderIsBaked);
        const dynamic_array<uint8_t> second = WriteShaderObject(again);
        check(first.size() == second.size() &&
              (first.empty() || std::memcmp(first.data(), second.data(), first.size()) == 0));
    }
}
