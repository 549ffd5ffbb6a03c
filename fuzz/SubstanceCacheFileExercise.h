/*
 * Writes the input to a file in a fresh temporary folder and has the cache read it twice, first as
 * a probe without an output map, then in full. The two answers are compared, and the pixels of an
 * accepted file are read and released. The file and folder are removed at the end.
 */
#pragma once

#include "Runtime/Graphics/Substance/ProceduralMaterialData.h"
#include "Runtime/Graphics/Substance/SubstanceCache.h"
#include "Runtime/Graphics/Substance/SubstanceSystem.h"
#include "Runtime/VirtualFileSystem/FileSystem.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>

// Outside bytes as one output file of the procedural output cache. An
// accepted file gives pixels of exactly the size its description implies,
// which are read here to the last byte; a probe agrees with the read.
inline void ExerciseSubstanceCacheFile(const uint8_t* data, size_t size)
{
    auto check = [](bool holds)
    {
        if (!holds)
            std::abort();
    };
    CreateFileSystem();
    std::string folder = "/tmp/corva-substance-cache-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr)
        return;
    SubstanceOutputInfo info;
    info.textureInstanceID = 7;
    // The file is named after the upper half of this value: 42 shifted by 32 gives 42.cache, which
    // the check on filePath confirms.
    info.textureUID = uint64_t(42) << 32;
    const std::string path = folder + "/42.cache";
    // The stream is a temporary, so the file is flushed and closed when this statement ends,
    // before the reads.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));

    ProceduralMaterialData material;
    core::string filePath;
    SubstanceOutputMap outputs;
    const bool probed = ReadCachedOutput(material, filePath, nullptr, core::string(folder.c_str()), info, true);
    const bool read = ReadCachedOutput(material, filePath, &outputs, core::string(folder.c_str()), info, false);
    check(std::string(filePath.c_str()) == path);
    check(probed || !read);
    check(outputs.size() == (read ? 1u : 0u));
    if (read)
    {
        const SubstanceOutput& output = outputs[7];
        const uint64_t expected = SubstanceCachedOutputSize(output.description);
        check(expected != 0 && output.GetWidth() != 0 && output.GetHeight() != 0);
        uint32_t sum = 0;
        for (uint64_t i = 0; i < expected; ++i)
            sum += output.pixels[i];
        (void)sum;
        SubstanceSystem::OnFree(output.pixels);
    }
    std::remove(path.c_str());
    rmdir(folder.c_str());
}
