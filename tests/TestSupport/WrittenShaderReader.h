#pragma once

#include "Runtime/Serialization/BinaryStreamReader.h"
#include "Runtime/Serialization/MemoryCacheReader.h"
#include "Runtime/Shaders/Shader.h"
#include "tools/DataBuilder/BuiltinShaders.h"

// Reads a shader the data builder wrote into the object and builds it, as a
// load from the built-in resources would.
inline void ReadWrittenShader(const WrittenShader& written, Shader& shader)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    bytes.assign(written.output.data.begin(), written.output.data.end());
    MemoryCacheReader cacher(bytes);
    BinaryStreamReader reader(kTransferFileData);
    reader.GetCacheReader().Begin(cacher, 0, bytes.size());
    shader.VirtualTransfer(reader);
    reader.GetCacheReader().End();
    shader.PrepareAfterLoad();
    shader.AfterLoad(0);
}
